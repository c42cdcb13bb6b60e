#include "platform/linux/linux_log_location.h"

namespace calvora::platform::linux_os {

LinuxLogLocation::LinuxLogLocation(ProgramLocation& program, LocalFiles& files,
                                   EnvironmentLookup environment)
    : m_program(program), m_files(files), m_environment(std::move(environment)) {}

std::string LinuxLogLocation::baseFolder() {
    return m_program.programFolder();
}
std::string LinuxLogLocation::logFolder() {
    return baseFolder() + "log/";
}
std::string LinuxLogLocation::programLogPath() {
    return baseFolder() + "clvra.log";
}

}  // namespace calvora::platform::linux_os
