/*
 * Shared helpers for the contract tests: a folder with a random name under the temporary folder
 * that is removed, with its contents, when the object goes, plus binary whole-file writing and
 * reading for setup and checks.
 */
#include <fstream>
#include <random>
#include <sstream>

#include "contract_platform.h"

namespace calvora::platform::contract {

ScratchFolder::ScratchFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, and the loop then tries another
    // number.
    for (;;) {
        m_folder = base / ("calvora-contract-" + std::to_string(random()));
        if (std::filesystem::create_directory(m_folder)) {
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

// make_preferred turns "drive/$LOG$.DIR" into backslashes on Windows.
std::string ScratchFolder::path(std::string_view name) const {
    return (m_folder / std::filesystem::path(name).make_preferred()).string();
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace calvora::platform::contract
