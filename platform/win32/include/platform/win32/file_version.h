#pragma once

#include <string>
#include <string_view>

namespace calvora::platform::win32 {

// The file version in a program file's version resource (GetFileVersionInfoSizeA,
// GetFileVersionInfoA, VerQueryValueA on "\"): major, minor, release and build joined by ".",
// e.g. "1.4.3.310". Empty when the file has no version resource.
std::string fileVersionText(std::string_view programPath);

}  // namespace calvora::platform::win32
