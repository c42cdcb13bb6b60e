#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::services::update {

// Limits that keep a hostile server from filling memory or the disk.
inline constexpr std::size_t kMaxControlFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxOfferedFiles = 64;
inline constexpr std::uint64_t kMaxOfferedFileBytes = 512ull * 1024 * 1024;

// One file of an update: where it goes (relative to the program folder, "/" between folders),
// where it comes from, and what it must be.
struct OfferedFile {
    std::string name;
    std::string url;
    std::uint64_t size = 0;
    // 64 lower-case hexadecimal digits.
    std::string sha256;
};

struct ControlFile {
    std::string newversion;
    // In the order of their section numbers.
    std::vector<OfferedFile> files;
};

// Reads the control file (docs/updates.md). Strict on purpose: a line that is not blank, a
// comment, a section or a key, a key given twice, a missing or malformed entry or an unsafe
// name rejects the whole file. error says why, for the update log.
std::optional<ControlFile> parseControlFile(std::string_view text, std::string& error);

}  // namespace calvora::services::update
