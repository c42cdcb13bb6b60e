#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace calvora::services::update {

// A version as the program file carries it: four numbers of 0 to 65535.
using FileVersion = std::array<std::uint16_t, 4>;

// "2.3", "2.3.0.1": one to four decimal numbers joined by "."; the missing ones are 0.
std::optional<FileVersion> parseFileVersion(std::string_view text);

}  // namespace calvora::services::update
