#pragma once

#include <string_view>

namespace calvora::platform::win32 {

// GetFileAttributesA: an existing folder, or an existing entry that is not a folder. False for
// the empty path and for a path that holds a NUL.
bool isFolder(std::string_view path);
bool isFile(std::string_view path);

}  // namespace calvora::platform::win32
