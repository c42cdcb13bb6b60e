#pragma once

#include "platform/program_location.h"

namespace calvora::platform::win32 {

// GetModuleFileNameA of the program file.
class Win32ProgramLocation final : public ProgramLocation {
public:
    std::string programPath() override;
    std::string programFolder() override;
};

}  // namespace calvora::platform::win32
