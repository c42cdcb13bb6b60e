#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvora::storage::discovery {

// What libblkid finds on a volume.
struct ProbedFileSystem {
    std::string type;     // "vfat", "exfat", "ntfs", "ext4"
    std::string version;  // "FAT12", "FAT16", "FAT32" for vfat
    std::string label;    // UTF-8
    std::string uuid;     // the volume serial: "1A2B-3C4D" for FAT, 16 hex digits for NTFS
};

// Probes a block device or image file. Opens without waiting for a medium, so an empty
// reader fails at once. Empty when nothing recognisable is there. With `bytes`, only the first
// bytes are looked at: a stick that fails every read past its real capacity hides the file
// system made to fit it from a look that reads its end (signatures kept at a device's end).
std::optional<ProbedFileSystem> probeFileSystem(const std::string& path, std::uint64_t bytes = 0);
// The same through a descriptor the caller holds (one read of the first sectors serves every
// question asked of them); it stays open. A descriptor opened with O_DIRECT reads through the
// cache while it is probed.
std::optional<ProbedFileSystem> probeFileSystemAt(int fd, std::uint64_t bytes = 0);

// The name Windows reports: "FAT" for FAT12/16, "FAT32", "exFAT", "NTFS"; any other file
// system keeps its own name.
std::u16string windowsFileSystemName(const ProbedFileSystem& probed);

// FAT, exFAT or NTFS by libblkid's name ("vfat", "exfat", "ntfs"): what this program formats,
// and whose size and free space it reads.
bool isFormattableFileSystem(std::string_view type);

}  // namespace calvora::storage::discovery
