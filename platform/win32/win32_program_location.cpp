#include "platform/win32/win32_program_location.h"

#include <windows.h>

#include <vector>

namespace calvora::platform::win32 {

std::string Win32ProgramLocation::programPath() {
    // A full buffer means the path was cut: try a larger one (long paths reach 32767).
    for (DWORD size = MAX_PATH + 1; size <= 32768; size *= 2) {
        std::vector<char> path(size, '\0');
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {
            return std::string(path.data(), length);
        }
    }
    return {};
}

std::string Win32ProgramLocation::programFolder() {
    const std::string path = programPath();
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace calvora::platform::win32
