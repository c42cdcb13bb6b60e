/*
 * Creates folders, finds names and reads small files whole, through FindFirstFileA searches and
 * CreateFileA. Search owns one find handle: current() is null when nothing matched, and next()
 * moves on while FindNextFileA succeeds. findFiles lists the plain files whose long names end in a
 * suffix, ordered by lowered name, and findEntry gives one entry's name as it is stored. readFile
 * returns nothing rather than part of a file.
 */
#include "platform/win32/win32_folder_tree.h"

#include <windows.h>

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/win32/file_attributes.h"
#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// An empty folder gives just the name, and a folder already ending in either separator gets none
// added: C:\x and a.lng give C:\x\a.lng.
std::string inFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path.push_back('\\');
    }
    path.append(name);
    return path;
}

class Search {
public:
    explicit Search(const std::string& pattern)
        : m_handle(::FindFirstFileA(pattern.c_str(), &m_data)) {}
    ~Search() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::FindClose(m_handle);
        }
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    const WIN32_FIND_DATAA* current() const {
        return m_handle == INVALID_HANDLE_VALUE ? nullptr : &m_data;
    }
    bool next() { return ::FindNextFileA(m_handle, &m_data) != FALSE; }

private:
    WIN32_FIND_DATAA m_data{};
    HANDLE m_handle;
};

// Used with stable_sort, names that differ only in case keep the order the search listed them in.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return asciiLowerCase(a) < asciiLowerCase(b);
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

bool Win32FolderTree::createFolder(std::string_view path) {
    const auto text = terminated(path);
    if (!text || text->empty()) {
        return false;
    }
    ::CreateDirectoryA(text->c_str(), nullptr);
    // CreateDirectoryA's result is not used; a folder that already exists counts as a success
    // through the check.
    return folderExists(*text);
}

bool Win32FolderTree::folderExists(std::string_view path) {
    return isFolder(path);
}

std::optional<std::string> Win32FolderTree::findEntry(std::string_view folder,
                                                      std::string_view name) {
    // Wildcards are refused so the search finds only the named entry; the answer keeps the stored
    // case, so asking for readme.txt may give ReadMe.txt.
    if (!terminated(folder) || !terminated(name) || name.empty() || hasWildcard(name)) {
        return std::nullopt;
    }
    const Search search(inFolder(folder, name));
    if (search.current() == nullptr) {
        return std::nullopt;
    }
    return std::string(search.current()->cFileName);
}

std::vector<std::string> Win32FolderTree::findFiles(std::string_view folder,
                                                    std::string_view suffix) {
    std::vector<std::string> names;
    if (!terminated(folder) || !terminated(suffix) || hasWildcard(suffix)) {
        return names;
    }
    // An empty suffix searches for * and then every plain file ends in it.
    Search search(inFolder(folder, "*" + std::string(suffix)));
    // The loop starts only when the first search found something, so next() is never called on a
    // failed handle.
    for (bool more = search.current() != nullptr; more; more = search.next()) {
        const WIN32_FIND_DATAA& entry = *search.current();
        const std::string name = entry.cFileName;
        // "*.lng" also matches "x.lngx" through its short name: check the long one.
        const bool endsInSuffix =
            name.size() >= suffix.size() &&
            equalsIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix.size()),
                                    suffix);
        // Folders, . and .. among them, are left out.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && endsInSuffix) {
            names.push_back(name);
        }
    }
    // NTFS lists by name without regard to case; other file systems need not.
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::optional<std::string> Win32FolderTree::readFile(std::string_view path, std::size_t maxBytes) {
    const auto text = terminated(path);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const HANDLE handle = ::CreateFileA(text->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // The handle is closed on every path once it has been opened.
    std::optional<std::string> content;
    LARGE_INTEGER size{};
    // A file larger than maxBytes, a size that can't be read or a short read gives nullopt; an
    // empty file gives an empty string without a read.
    if (::GetFileSizeEx(handle, &size) && static_cast<std::uint64_t>(size.QuadPart) <= maxBytes) {
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD done = 0;
        if (bytes.empty() ||
            (::ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
             done == bytes.size())) {
            content = std::move(bytes);
        }
    }
    ::CloseHandle(handle);
    return content;
}

}  // namespace calvora::platform::win32
