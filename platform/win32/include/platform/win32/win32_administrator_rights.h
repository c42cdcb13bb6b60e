#pragma once

#include "platform/administrator_rights.h"
#include "platform/system_info.h"

namespace calvora::platform::win32 {

// Membership of the built-in Administrators group in the token of the calling thread, or of
// the process when the thread has none of its own.
class Win32AdministratorRights final : public AdministratorRights {
public:
    explicit Win32AdministratorRights(const SystemInfo& system) : m_system(system) {}
    bool HasAdministratorRights() override;

private:
    const SystemInfo& m_system;
};

}  // namespace calvora::platform::win32
