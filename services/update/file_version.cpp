/*
 * Parses dotted version text into four 16-bit numbers. It returns nothing on an empty part, a
 * stray character, a fifth part or a number above 65535.
 */
#include "update/file_version.h"

#include <charconv>

namespace calvora::services::update {

std::optional<FileVersion> parseFileVersion(std::string_view text) {
    FileVersion version{};
    std::size_t part = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        // "2.3" gives {2,3,0,0}; "2." and "2..3" fail here because a part must start with a digit.
        if (part == version.size() || at == end || *at < '0' || *at > '9') {
            return std::nullopt;
        }
        unsigned value = 0;
        auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || value > 0xFFFF) {
            return std::nullopt;
        }
        version[part++] = static_cast<std::uint16_t>(value);
        if (next == end) {
            return version;
        }
        if (*next != '.') {
            return std::nullopt;
        }
        at = next + 1;
    }
}

}  // namespace calvora::services::update
