// FAT12, FAT16 and FAT32: field offsets and the cluster-count rule are those of Microsoft's
// FAT document (fatgen103).
#include <cstring>

#include "on_disk_bytes.h"
#include "storage/discovery/fs_space.h"

namespace calvora::storage::discovery {
namespace {

using namespace on_disk;

struct FatGeometry {
    std::uint64_t bytesPerSector = 0;
    std::uint64_t clusters = 0;
    std::uint64_t clusterBytes = 0;
    std::uint64_t fatOffset = 0;  // of the first FAT, in bytes
    int bits = 0;                 // of one FAT entry
    std::uint64_t fsInfoSector = 0;
};

// The geometry of the boot sector, when it is sensible and the volume fits its device.
std::optional<FatGeometry> fatGeometry(const std::uint8_t* boot, std::uint64_t deviceBytes) {
    const std::uint32_t bytesPerSector = le16(boot + 11);
    const std::uint32_t sectorsPerCluster = boot[13];
    const std::uint32_t reserved = le16(boot + 14);
    const std::uint32_t fats = boot[16];
    const std::uint32_t rootEntries = le16(boot + 17);
    const std::uint64_t totalSectors = le16(boot + 19) != 0 ? le16(boot + 19) : le32(boot + 32);
    const std::uint64_t fatSize = le16(boot + 22) != 0 ? le16(boot + 22) : le32(boot + 36);
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !isPowerOfTwo(bytesPerSector) ||
        !isPowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fatSize == 0 ||
        totalSectors > deviceBytes / bytesPerSector) {
        return std::nullopt;
    }
    const std::uint64_t rootSectors = (rootEntries * 32ull + bytesPerSector - 1) / bytesPerSector;
    const std::uint64_t metadata = reserved + fats * fatSize + rootSectors;
    if (totalSectors <= metadata) {
        return std::nullopt;
    }
    FatGeometry geometry;
    geometry.bytesPerSector = bytesPerSector;
    geometry.clusters = (totalSectors - metadata) / sectorsPerCluster;
    geometry.bits = geometry.clusters < 4085 ? 12 : geometry.clusters < 65525 ? 16 : 32;
    geometry.clusterBytes = std::uint64_t{bytesPerSector} * sectorsPerCluster;
    geometry.fatOffset = std::uint64_t{reserved} * bytesPerSector;
    if (geometry.clusters == 0 ||
        (geometry.clusters + 2) * static_cast<std::uint64_t>(geometry.bits) / 8 >
            fatSize * bytesPerSector) {
        return std::nullopt;
    }
    if (geometry.bits == 32) {
        geometry.fsInfoSector = le16(boot + 48);
    }
    return geometry;
}

// FSInfo keeps the free count of FAT32 unless it is unknown (0xFFFFFFFF) or impossible.
std::optional<std::uint64_t> freeFromFsInfo(const VolumeBytes& volume, const FatGeometry& fat) {
    std::uint8_t info[512];
    if (fat.fsInfoSector == 0 || fat.fsInfoSector == 0xFFFF ||
        !readInside(volume, fat.fsInfoSector * fat.bytesPerSector, info, sizeof info) ||
        le32(info) != 0x41615252 || le32(info + 484) != 0x61417272) {
        return std::nullopt;
    }
    const std::uint32_t freeCount = le32(info + 488);
    if (freeCount > fat.clusters) {
        return std::nullopt;
    }
    return freeCount;
}

std::uint32_t fatEntry(const std::uint8_t* piece, std::uint64_t index, int bits) {
    if (bits == 12) {
        const std::uint32_t pair = le16(piece + index * 3 / 2);
        return (index & 1) ? pair >> 4 : pair & 0xFFF;
    }
    if (bits == 16) {
        return le16(piece + index * 2);
    }
    return le32(piece + index * 4) & 0x0FFFFFFF;
}

// Counts the free entries of the first FAT, clusters 2 .. clusters + 1, a piece at a time.
std::optional<std::uint64_t> countFreeEntries(const VolumeBytes& volume, const FatGeometry& fat) {
    // Pieces of a multiple of 12 bytes start on an entry of every width (two FAT12 entries
    // share three bytes), so no entry straddles two pieces.
    constexpr std::size_t kPiece = kMaxPiece / 12 * 12;
    const std::uint64_t entries = fat.clusters + 2;
    const std::uint64_t bytes = (entries * fat.bits + 7) / 8;
    std::uint64_t firstEntry = 0;
    std::uint64_t freeClusters = 0;
    const bool read = readPieces(
        volume, fat.fatOffset, bytes, kPiece, [&](const std::uint8_t* piece, std::size_t size) {
            const std::uint64_t inPiece = std::min<std::uint64_t>(
                size * 8 / static_cast<std::uint64_t>(fat.bits), entries - firstEntry);
            for (std::uint64_t i = 0; i < inPiece; ++i) {
                if (firstEntry + i >= 2) {
                    freeClusters += fatEntry(piece, i, fat.bits) == 0;
                }
            }
            firstEntry += inPiece;
        });
    if (!read) {
        return std::nullopt;
    }
    return freeClusters;
}

}  // namespace

std::optional<FileSystemSpace> readFatSpace(const VolumeBytes& volume) {
    std::uint8_t boot[512];
    if (!readInside(volume, 0, boot, sizeof boot) || boot[510] != 0x55 || boot[511] != 0xAA) {
        return std::nullopt;
    }
    std::optional<FatGeometry> fat = fatGeometry(boot, volume.size);
    if (!fat) {
        return std::nullopt;
    }
    FileSystemSpace space;
    space.totalBytes = static_cast<std::int64_t>(fat->clusters * fat->clusterBytes);
    std::optional<std::uint64_t> freeClusters = freeFromFsInfo(volume, *fat);
    if (!freeClusters) {
        freeClusters = countFreeEntries(volume, *fat);
    }
    if (freeClusters) {
        space.freeBytes = static_cast<std::int64_t>(*freeClusters * fat->clusterBytes);
    }
    return space;
}

}  // namespace calvora::storage::discovery
