#pragma once

namespace calvora::platform {

// Whether this process may format volumes: on Windows membership of the Administrators group
// in its token (not for deny only); on Linux an effective root user or CAP_SYS_ADMIN, or polkit
// allowing the user the format action (at once or after authentication).
class AdministratorRights {
public:
    virtual ~AdministratorRights() = default;

    // May throw std::system_error when the system cannot answer.
    virtual bool HasAdministratorRights() = 0;
};

}  // namespace calvora::platform
