#pragma once

#include "platform/machine_registry.h"
#include "platform/user_registry.h"

namespace calvora::platform::win32 {

// RegCreateKeyExA under HKEY_CURRENT_USER and RegSetValueExA.
class Win32UserRegistry final : public UserRegistry {
public:
    std::unique_ptr<UserRegistryKey> createKey(std::string_view path) override;
};

// RegOpenKeyExA under HKEY_LOCAL_MACHINE with KEY_READ, RegEnumKeyExA and RegEnumValueA.
class Win32MachineRegistry final : public MachineRegistry {
public:
    std::optional<RegistryKeyView> openKey(std::string_view path) override;
};

// A registry path as the registry calls take it: the leading separators that mark a path
// from the root key removed.
std::string relativeKeyPath(std::string_view path);

}  // namespace calvora::platform::win32
