/*
 * Reads a program file's fixed version information and formats its four 16-bit parts as dotted
 * text; the result is empty at the first step that fails.
 */
#include "platform/win32/file_version.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

std::string fileVersionText(std::string_view programPath) {
    const auto path = terminated(programPath);
    if (!path || path->empty()) {
        return {};
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path->c_str(), &ignored);
    if (size == 0) {
        return {};
    }
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::GetFileVersionInfoA(path->c_str(), 0, size, block.data()) ||
        !::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    // The high word of dwFileVersionMS is the major part and its low word the minor part, e.g.
    // 0x00010004 gives "1.4".
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace calvora::platform::win32
