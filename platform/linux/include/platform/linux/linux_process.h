#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/administrator_rights.h"
#include "platform/linux/polkit_check.h"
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

// The polkit question: may this process perform the action (with interaction or without)?
using PolkitQuestion =
    std::function<PolkitAnswer(const std::string& actionId, pid_t pid, bool allowUserInteraction)>;

// An effective root user, or CAP_SYS_ADMIN in the effective capability set, formats by itself.
// Anyone else formats through the disk service, which pkexec starts once polkit allows it: so
// the answer is polkit's, asked without interaction, for the format action and this process.
// "After authentication" counts, since the password is asked for when the service starts; no
// polkit, or no answer from it, does not.
class LinuxAdministratorRights final : public AdministratorRights {
public:
    // statusFile: where the effective capabilities are read ("CapEff:" line).
    explicit LinuxAdministratorRights(std::string statusFile = "/proc/self/status",
                                      PolkitQuestion askPolkit = checkAuthorization);

    bool HasAdministratorRights() override;

private:
    std::string m_statusFile;
    PolkitQuestion m_askPolkit;
};

// CAP_SYS_ADMIN is capability 21.
bool effectiveCapabilitiesHoldSysAdmin(const std::string& procStatusText);

}  // namespace calvora::platform::linux_os
