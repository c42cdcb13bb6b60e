/*
 * Turns a CSIDL folder number into its file-system path through an item ID list, which it frees
 * afterwards; any failure, including a folder with no file-system path, yields an empty string.
 */
#include "platform/win32/win32_special_folders.h"

#include <windows.h>
//
#include <shlobj.h>

namespace calvora::platform::win32 {

std::string Win32SpecialFolders::folderPath(int csidl) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(::GetActiveWindow(), csidl, &list))) {
        return {};
    }
    char path[MAX_PATH + 1] = {};
    const bool found = ::SHGetPathFromIDListA(list, path) != FALSE;
    ::CoTaskMemFree(list);
    return found ? std::string(path) : std::string();
}

}  // namespace calvora::platform::win32
