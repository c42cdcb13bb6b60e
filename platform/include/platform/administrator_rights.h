#pragma once

namespace calvora::platform {

// Whether this process may format volumes: on Windows membership of the Administrators group
// in its token (not for deny only); elsewhere an effective root user or CAP_SYS_ADMIN.
class AdministratorRights {
public:
    virtual ~AdministratorRights() = default;

    // May throw std::system_error when the system cannot answer.
    virtual bool HasAdministratorRights() = 0;
};

}  // namespace calvora::platform
