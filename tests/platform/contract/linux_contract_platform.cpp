// The Linux implementations under the contract tests.
#include <unistd.h>

#include "contract_platform.h"
#include "platform/ascii_case.h"
#include "platform/linux/linux_file_operations.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/registry_reg_file.h"

namespace calvora::platform::contract {

namespace {

// HKEY_CURRENT_USER of this test process.
std::string registryFile() {
    // One file per process id, so test processes running at once do not share a registry;
    // makeUserRegistry, readUserValue and removeUserKey all use this path.
    return (std::filesystem::temp_directory_path() /
            ("calvora-contract-hkcu-" + std::to_string(::getpid()) + ".reg"))
        .string();
}

// "dword:0000002a" reads as hexadecimal, giving 42; a quoted text loses its quotes, and a
// backslash takes the next character as it is, so a backslash just before the closing quote stays
// itself; any other form gives nullopt.
std::optional<RegistryValue> parseValue(const std::string& text) {
    constexpr std::string_view kDword = "dword:";
    if (text.rfind(kDword, 0) == 0) {
        return static_cast<std::uint32_t>(std::stoul(text.substr(kDword.size()), nullptr, 16));
    }
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) {
            ++i;
        }
        value.push_back(text[i]);
    }
    return value;
}

}  // namespace

std::unique_ptr<Profile> makeProfile() {
    return std::make_unique<linux_os::LinuxProfile>();
}

std::unique_ptr<FileOperations> makeFileOperations() {
    return std::make_unique<linux_os::LinuxFileOperations>();
}

std::unique_ptr<ByteFiles> makeByteFiles() {
    return std::make_unique<linux_os::LinuxByteFiles>();
}

// Always non-null here, so the code page tests never skip on Linux.
std::unique_ptr<CodePages> makeWesternCodePages() {
    return std::make_unique<linux_os::LinuxCodePages>("CP1252", "CP437");
}

std::unique_ptr<UserRegistry> makeUserRegistry() {
    return std::make_unique<linux_os::LinuxUserRegistry>(registryFile());
}

// keyPath is appended to "HKEY_CURRENT_USER" with no separator added; key and value names match
// ignoring ASCII case, and the first match is parsed; a missing file, key or value gives nullopt.
std::optional<RegistryValue> readUserValue(std::string_view keyPath, std::string_view name) {
    const auto text = readFile(registryFile());
    if (!text) {
        return std::nullopt;
    }
    const std::string wanted = "HKEY_CURRENT_USER" + std::string(keyPath);
    for (const linux_os::RegKey& key : linux_os::parseRegFile(*text)) {
        if (!equalsIgnoringAsciiCase(key.path, wanted)) {
            continue;
        }
        for (const auto& [valueName, valueText] : key.values) {
            if (equalsIgnoringAsciiCase(valueName, name)) {
                return parseValue(valueText);
            }
        }
    }
    return std::nullopt;
}

// The key path is ignored: the whole file goes, and with it every key this process stored.
void removeUserKey(std::string_view) {
    std::error_code ignored;
    std::filesystem::remove(registryFile(), ignored);
}

}  // namespace calvora::platform::contract
