#pragma once

#include <string>

namespace calvora::platform {

// Where the running program file is.
class ProgramLocation {
public:
    virtual ~ProgramLocation() = default;

    // The running program file's full path, recomputed at each call.
    virtual std::string programPath() = 0;
    // ProgramFolder: its folder with a trailing separator ("\" on Windows, "/" elsewhere).
    virtual std::string programFolder() = 0;
};

}  // namespace calvora::platform
