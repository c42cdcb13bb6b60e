#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/byte_files.h"
#include "platform/code_pages.h"
#include "platform/file_operations.h"
#include "platform/profile.h"
#include "platform/user_registry.h"

// The implementation under test. The contract tests are compiled once per platform, each time
// with that platform's definitions of these functions.
namespace calvora::platform::contract {

std::unique_ptr<Profile> makeProfile();
std::unique_ptr<FileOperations> makeFileOperations();
std::unique_ptr<ByteFiles> makeByteFiles();
// Code pages of a Western European system (ANSI 1252, OEM 437); null when this system uses
// others, so the expected bytes would not hold.
std::unique_ptr<CodePages> makeWesternCodePages();

// A registry for HKEY_CURRENT_USER, and a way to read back what it stored: a DWORD or a string.
using RegistryValue = std::variant<std::uint32_t, std::string>;
std::unique_ptr<UserRegistry> makeUserRegistry();
std::optional<RegistryValue> readUserValue(std::string_view keyPath, std::string_view name);
void removeUserKey(std::string_view keyPath);

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of name inside the folder, in the platform's own spelling.
    std::string path(std::string_view name) const;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// Whole-file helpers for setting up and checking.
void writeFile(const std::string& path, std::string_view content);
std::optional<std::string> readFile(const std::string& path);

}  // namespace calvora::platform::contract
