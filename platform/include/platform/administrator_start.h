#pragma once

namespace calvora::platform {

// The command that starts clvra with administrator rights where the system does not offer it by
// itself: the installed starter asks for the password through pkexec.
inline constexpr const char* kAdministratorStartCommand = "clvra-admin";

// Shown under the administrator warning, so that a user who started clvra without rights knows
// how to start it with them. Empty where the system's own ways are the known ones.
inline constexpr const char* administratorStartHint() {
#if defined(__linux__)
    return "Start Calvora from the menu, or run clvra-admin (or sudo clvra) in a terminal, to "
           "format with administrator rights.";
#else
    return "";
#endif
}

}  // namespace calvora::platform
