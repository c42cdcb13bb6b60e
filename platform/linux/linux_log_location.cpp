#include "platform/linux/linux_log_location.h"

#include <string>

namespace calvora::platform::linux_os {

namespace {

constexpr const char* kStateSubfolder = "calvora/";

bool isAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
}

// A copy installed by the package manager lives under /usr: even a root user, who could write
// there, keeps logs out of it.
bool isSystemInstall(const std::string& folder) {
    return folder.starts_with("/usr/");
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

LinuxLogLocation::LinuxLogLocation(ProgramLocation& program, LocalFiles& files,
                                   EnvironmentLookup environment)
    : m_program(program), m_files(files), m_environment(std::move(environment)) {}

std::string LinuxLogLocation::baseFolder() {
    const std::string program = m_program.programFolder();
    if (!program.empty() && !isSystemInstall(program) && m_files.folderWritable(program)) {
        return program;
    }
    std::string state;
    if (const auto xdg = m_environment("XDG_STATE_HOME"); isAbsolute(xdg)) {
        state = withSlash(*xdg);
    } else if (const auto home = m_environment("HOME"); isAbsolute(home)) {
        state = withSlash(*home) + ".local/state/";
    } else {
        return program;  // nowhere better to go; the writes fail and are ignored
    }
    // Each missing level is made in turn, as ~/.local/state may not exist yet either.
    for (std::size_t slash = state.find('/', 1); slash != std::string::npos;
         slash = state.find('/', slash + 1)) {
        m_files.createFolder(state.substr(0, slash));
    }
    const std::string folder = state + kStateSubfolder;
    m_files.createFolder(folder.substr(0, folder.size() - 1));
    return folder;
}

std::string LinuxLogLocation::logFolder() {
    return baseFolder() + "log/";
}

std::string LinuxLogLocation::programLogPath() {
    return baseFolder() + "clvra.log";
}

}  // namespace calvora::platform::linux_os
