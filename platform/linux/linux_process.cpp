/*
 * Finds where the running program lives by reading the symbolic link it is given, and decides
 * whether the process holds administrator rights. That check tries three sources in turn: an
 * effective user id of zero, the CAP_SYS_ADMIN bit in the effective capability set of the status
 * text, and finally a polkit question asked without user interaction.
 */
#include "platform/linux/linux_process.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace calvora::platform::linux_os {

namespace {

constexpr unsigned kCapSysAdmin = 21;

}  // namespace

LinuxProgramLocation::LinuxProgramLocation(std::string exeLink) : m_exeLink(std::move(exeLink)) {}

std::string LinuxProgramLocation::programPath() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(m_exeLink.c_str(), buffer.data(), buffer.size());
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // whole 4096-byte buffer is treated as a failure, like an error.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string LinuxProgramLocation::programFolder() {
    const std::string path = programPath();
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    // The trailing slash is kept: "/opt/app/bin/prog" gives "/opt/app/bin/".
    return path.substr(0, slash + 1);
}

bool effectiveCapabilitiesHoldSysAdmin(const std::string& procStatusText) {
    std::istringstream lines(procStatusText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("CapEff:", 0) != 0) {
            continue;
        }
        // The value is hexadecimal. For "CapEff:\t00000000003fffff" bit 21 is set, so the answer
        // is true; a value that does not parse gives false.
        const std::string hex = line.substr(line.find_first_not_of(" \t", 7));
        try {
            const unsigned long long bits = std::stoull(hex, nullptr, 16);
            return ((bits >> kCapSysAdmin) & 1u) != 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

LinuxAdministratorRights::LinuxAdministratorRights(std::string statusFile, PolkitQuestion askPolkit)
    : m_statusFile(std::move(statusFile)), m_askPolkit(std::move(askPolkit)) {}

bool LinuxAdministratorRights::HasAdministratorRights() {
    if (::geteuid() == 0) {
        return true;
    }
    std::ifstream status(m_statusFile);
    if (!status) {
        // A status file that cannot be opened throws instead of answering false.
        throw std::system_error(errno, std::generic_category(), "reading " + m_statusFile);
    }
    std::ostringstream text;
    text << status.rdbuf();
    if (effectiveCapabilitiesHoldSysAdmin(text.str())) {
        return true;
    }
    // No interaction is allowed here, yet an answer that would need authentication still counts as
    // holding rights.
    const PolkitAnswer answer = m_askPolkit(kFormatActionId, ::getpid(), false);
    return answer == PolkitAnswer::Authorized || answer == PolkitAnswer::AfterAuthentication;
}

}  // namespace calvora::platform::linux_os
