#pragma once

#include "platform/linux/settings_environment.h"
#include "platform/local_files.h"
#include "platform/log_location.h"
#include "platform/program_location.h"

namespace calvora::platform::linux_os {

// The program folder when this process may write there (a portable copy, the build tree);
// otherwise $XDG_STATE_HOME/calvora/ (when absolute), else ~/.local/state/calvora/, created
// when missing. The log folder is "log/" inside it, and the program log "clvra.log".
class LinuxLogLocation final : public LogLocation {
public:
    LinuxLogLocation(ProgramLocation& program, LocalFiles& files,
                     EnvironmentLookup environment = processEnvironment());

    // The folder holding both, with a trailing '/'.
    std::string baseFolder();
    std::string logFolder() override;
    std::string programLogPath() override;

private:
    ProgramLocation& m_program;
    LocalFiles& m_files;
    EnvironmentLookup m_environment;
};

}  // namespace calvora::platform::linux_os
