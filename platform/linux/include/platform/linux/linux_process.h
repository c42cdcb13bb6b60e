#pragma once

#include <string>

#include "platform/administrator_rights.h"
#include "platform/program_location.h"

namespace calvora::platform::linux_os {

// The running program file from /proc/self/exe.
class LinuxProgramLocation final : public ProgramLocation {
public:
    explicit LinuxProgramLocation(std::string exeLink = "/proc/self/exe");

    // Empty when the link cannot be read.
    std::string programPath() override;
    std::string programFolder() override;

private:
    std::string m_exeLink;
};

// An effective root user, or CAP_SYS_ADMIN in the effective capability set.
class LinuxAdministratorRights final : public AdministratorRights {
public:
    // statusFile: where the effective capabilities are read ("CapEff:" line).
    explicit LinuxAdministratorRights(std::string statusFile = "/proc/self/status");

    bool HasAdministratorRights() override;

private:
    std::string m_statusFile;
};

// CAP_SYS_ADMIN is capability 21.
bool effectiveCapabilitiesHoldSysAdmin(const std::string& procStatusText);

}  // namespace calvora::platform::linux_os
