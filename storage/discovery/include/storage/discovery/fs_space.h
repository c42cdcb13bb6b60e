#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace calvora::storage::discovery {

// Total and free bytes of a file system, as Windows counts them: data clusters times the
// cluster size.
struct FileSystemSpace {
    std::int64_t totalBytes = -1;
    std::int64_t freeBytes = -1;
};

// Reads size bytes at offset of the volume; false when that is not possible.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* data, std::size_t size)>;

// The bytes of a volume as the readers see them. size is the device's: a stick is untrusted
// input, and no structure it describes may reach beyond it.
struct VolumeBytes {
    std::uint64_t size = 0;
    ReadAt read;
};

// Each makes sense of its own on-disk structures, touching nothing but the byte source; empty
// when the volume does not hold that file system or its structures do not add up (a volume
// larger than its device among them). The free bytes stay -1 when they cannot be counted.
// Every reader is bounded by the device: it reads at most a few times the device's size,
// follows no chain further than the clusters the device can hold, and keeps no more than
// about 1 MiB in memory.
std::optional<FileSystemSpace> readFatSpace(const VolumeBytes& volume);
std::optional<FileSystemSpace> readExfatSpace(const VolumeBytes& volume);
std::optional<FileSystemSpace> readNtfsSpace(const VolumeBytes& volume);
// Tries exFAT, NTFS and FAT.
std::optional<FileSystemSpace> readSpace(const VolumeBytes& volume);

// A size query that takes longer than this answers "unknown" rather than hold up the drive
// list or a format.
inline constexpr std::chrono::milliseconds kSizeQueryBudget{1000};

// Reads an unmounted device or image file, within the time budget.
std::optional<FileSystemSpace> readOnDiskSpace(const std::string& path,
                                               std::chrono::milliseconds budget = kSizeQueryBudget);
// The same through a descriptor the caller holds; it stays open.
std::optional<FileSystemSpace> readOnDiskSpaceAt(
    int fd, std::chrono::milliseconds budget = kSizeQueryBudget);

}  // namespace calvora::storage::discovery
