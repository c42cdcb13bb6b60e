// The Windows implementations under the contract tests.
#include <windows.h>

#include <cstring>

#include "contract_platform.h"
#include "platform/win32/win32_file_operations.h"
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"

namespace calvora::platform::contract {

// Each factory below returns the Windows implementation of one interface, owned by the caller.
std::unique_ptr<Profile> makeProfile() {
    return std::make_unique<win32::Win32Profile>();
}

std::unique_ptr<FileOperations> makeFileOperations() {
    return std::make_unique<win32::Win32FileOperations>();
}

std::unique_ptr<ByteFiles> makeByteFiles() {
    return std::make_unique<win32::Win32ByteFiles>();
}

std::unique_ptr<CodePages> makeWesternCodePages() {
    // Null unless the machine's ANSI code page is 1252 and its OEM code page is 437, the pair the
    // western code-page contract expects.
    if (::GetACP() != 1252 || ::GetOEMCP() != 437) {
        return nullptr;
    }
    return std::make_unique<win32::Win32CodePages>();
}

std::unique_ptr<UserRegistry> makeUserRegistry() {
    return std::make_unique<win32::Win32UserRegistry>();
}

// Reads a value back with the raw Win32 calls rather than through the registry class under test,
// yielding nothing for a missing key or value and for any type other than a four-byte REG_DWORD or
// a REG_SZ.
std::optional<RegistryValue> readUserValue(std::string_view keyPath, std::string_view name) {
    const std::string path = win32::relativeKeyPath(keyPath);
    const std::string valueName(name);
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char data[1024] = {};
    // One byte is held back from the buffer, so a REG_SZ stored without its terminating zero still
    // ends inside the zero-filled array before std::string reads it.
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    const LONG result = ::RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(data), &size);
    ::RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        std::memcpy(&value, data, sizeof(value));
        return static_cast<std::uint32_t>(value);
    }
    if (type == REG_SZ) {
        return std::string(data);
    }
    return std::nullopt;
}

// RegDeleteTreeA removes the key with all its subkeys and values; its result is ignored.
void removeUserKey(std::string_view keyPath) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, win32::relativeKeyPath(keyPath).c_str());
}

}  // namespace calvora::platform::contract
