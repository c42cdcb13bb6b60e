/*
 * Wraps the Windows registry for two uses. Keys under HKEY_CURRENT_USER are created or opened for
 * writing and returned as an object that owns the handle and closes it when destroyed. Keys under
 * HKEY_LOCAL_MACHINE are opened for reading, and their subkey names and string values are copied
 * into a RegistryKeyView, after which the handle is closed at once. Every path goes through
 * terminated and then relativeKeyPath, which strips leading backslashes.
 */
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// Key and value names are at most 255 and 16383 characters long.
constexpr DWORD kKeyNameSize = 256;
constexpr DWORD kValueNameSize = 16384;

// Owns one open key handle and closes it on destruction; copying is deleted so the handle is
// closed exactly once.
class OpenKey {
public:
    explicit OpenKey(HKEY key) : m_key(key) {}
    ~OpenKey() { ::RegCloseKey(m_key); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key;
};

class Win32UserRegistryKey final : public UserRegistryKey {
public:
    explicit Win32UserRegistryKey(HKEY key) : m_key(key) {}

    bool setDword(std::string_view name, std::uint32_t value) override {
        // When terminated yields nothing for the name, no write is attempted and the result is
        // false.
        const auto valueName = terminated(name);
        const DWORD data = value;
        return valueName && ::RegSetValueExA(m_key.get(), valueName->c_str(), 0, REG_DWORD,
                                             reinterpret_cast<const BYTE*>(&data),
                                             sizeof(data)) == ERROR_SUCCESS;
    }

    bool setString(std::string_view name, std::string_view value) override {
        const auto valueName = terminated(name);
        const auto text = terminated(value);
        // The byte count includes the terminating zero, as REG_SZ data carries it.
        return valueName && text &&
               ::RegSetValueExA(m_key.get(), valueName->c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text->c_str()),
                                static_cast<DWORD>(text->size() + 1)) == ERROR_SUCCESS;
    }

private:
    OpenKey m_key;
};

// Enumerates index by index and stops at the first result other than success, whether that is the
// normal end of the list or an error; the names gathered so far are returned.
std::vector<std::string> subkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[kKeyNameSize] = {};
        // The length is an in/out value that the call overwrites, so it is reset on every pass.
        DWORD length = kKeyNameSize;
        if (::RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return names;
        }
        names.emplace_back(name, length);
    }
}

std::vector<std::pair<std::string, std::string>> stringValues(HKEY key) {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<char> name(kValueNameSize);
    std::vector<BYTE> data(1024);
    for (DWORD index = 0;;) {
        DWORD nameLength = kValueNameSize;
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG result = ::RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                            data.data(), &dataLength);
        // dataLength now holds the size needed. The buffer grows, and the same index is read again
        // because continue skips the increment.
        if (result == ERROR_MORE_DATA) {
            data.resize(dataLength + 1);
            continue;
        }
        if (result != ERROR_SUCCESS) {
            return values;
        }
        // Values of any other type are skipped without being reported.
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::string text(reinterpret_cast<const char*>(data.data()), dataLength);
            // Stored string data may include its terminator, so the text is cut at the first zero:
            // "abc\0" with dataLength 4 becomes "abc".
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
            values.emplace_back(std::string(name.data(), nameLength), std::move(text));
        }
        ++index;
    }
}

}  // namespace

// For example, "\\Software\\X" becomes "Software\\X", and a path made only of backslashes becomes
// empty.
std::string relativeKeyPath(std::string_view path) {
    const std::size_t start = path.find_first_not_of('\\');
    return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

std::unique_ptr<UserRegistryKey> Win32UserRegistry::createKey(std::string_view path) {
    const auto text = terminated(path);
    if (!text) {
        return nullptr;
    }
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, relativeKeyPath(*text).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<Win32UserRegistryKey>(key);
}

std::optional<RegistryKeyView> Win32MachineRegistry::openKey(std::string_view path) {
    const auto text = terminated(path);
    HKEY key = nullptr;
    if (!text || ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, relativeKeyPath(*text).c_str(), 0, KEY_READ,
                                 &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Closes the handle when the function returns, after both enumerations have copied what they
    // need.
    const OpenKey open(key);
    return RegistryKeyView{subkeyNames(key), stringValues(key)};
}

}  // namespace calvora::platform::win32
