/*
 * Reads and writes profile values through the Windows private profile calls. Reads double their
 * buffer until the value fits or the limit is reached. Writes change a .new copy beside the file,
 * flush it and move it over the original, deleting the copy on any failure.
 */
#include "platform/win32/win32_profile.h"

#include <windows.h>

#include <vector>

#include "platform/win32/file_attributes.h"
#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

constexpr DWORD kFirstBufferSize = 256;
// Values longer than this are cut, as a fixed buffer would.
constexpr DWORD kLargestBufferSize = 1 << 20;

}  // namespace

std::string Win32Profile::getPrivateProfileString(std::string_view section, std::string_view key,
                                                  std::string_view defaultValue,
                                                  std::string_view fileName) {
    const auto sectionText = terminated(section);
    const auto keyText = terminated(key);
    const auto defaultText = terminated(defaultValue);
    const auto file = terminated(fileName);
    if (!sectionText || !keyText || !defaultText || !file) {
        // Any text that terminated() rejects makes the read give back the default unchanged.
        return std::string(defaultValue);
    }
    // A full buffer comes back as its size less one: try again with a larger one.
    for (DWORD size = kFirstBufferSize;; size *= 2) {
        std::vector<char> buffer(size, '\0');
        const DWORD length =
            ::GetPrivateProfileStringA(sectionText->c_str(), keyText->c_str(), defaultText->c_str(),
                                       buffer.data(), size, file->c_str());
        // Example: a 300-character value in 256 bytes comes back as 255, and 255 + 1 is not below
        // 256, so 512 is tried and gives 300; once the buffer reaches 1 MiB, whatever was cut is
        // returned.
        if (length + 1 < size || size >= kLargestBufferSize) {
            return std::string(buffer.data(), length);
        }
    }
}

bool Win32Profile::writePrivateProfileString(std::string_view section, std::string_view key,
                                             std::string_view value, std::string_view fileName) {
    const auto sectionText = terminated(section);
    const auto keyText = terminated(key);
    const auto valueText = terminated(value);
    const auto file = terminated(fileName);
    if (!sectionText || !keyText || !valueText || !file || file->empty()) {
        return false;
    }
    // A .new file left from before is deleted, so the copy starts from the current file; without a
    // current file the write makes the copy fresh.
    const std::string draft = *file + ".new";
    ::DeleteFileA(draft.c_str());
    if (isFile(*file) && !::CopyFileA(file->c_str(), draft.c_str(), FALSE)) {
        return false;
    }
    // The flush's result is dropped through the comma, so only the first write decides.
    const bool written =
        ::WritePrivateProfileStringA(sectionText->c_str(), keyText->c_str(), valueText->c_str(),
                                     draft.c_str()) &&
        // Writes may be held back until the profile is flushed.
        (::WritePrivateProfileStringA(nullptr, nullptr, nullptr, draft.c_str()), true);
    // MOVEFILE_WRITE_THROUGH makes the move return only once it has reached the disk.
    if (!written || !::MoveFileExA(draft.c_str(), file->c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileA(draft.c_str());
        return false;
    }
    return true;
}

}  // namespace calvora::platform::win32
