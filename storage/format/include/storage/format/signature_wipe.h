#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calvora::storage::format {

// Erases every signature libblkid recognises (file systems, partition tables, RAID members,
// ISO 9660 images) in [offset, offset + size) of the open device, as wipefs --all does; size 0
// reaches to the end. The names of what was erased ("iso9660", "dos"), or none (and why) when
// one could not be.
std::optional<std::vector<std::string>> wipeAllSignatures(int fd, std::uint64_t offset,
                                                          std::uint64_t size, std::string& error);

}  // namespace calvora::storage::format
