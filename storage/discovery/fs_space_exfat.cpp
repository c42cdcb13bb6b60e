// exFAT: offsets from Microsoft's exFAT file system document, main boot sector.
#include <cstring>

#include "on_disk_bytes.h"
#include "storage/discovery/fs_space.h"

namespace calvora::storage::discovery {
namespace {

using namespace on_disk;

// Directory clusters are read in pieces of this size: a cluster may be 32 MiB.
constexpr std::uint64_t kDirectoryPiece = 64 * 1024;
// The bitmap's entry sits at the start of the root directory; a walk gives up after this many
// clusters of it.
constexpr std::uint64_t kRootClustersSearched = 64;

struct ExfatGeometry {
    std::uint64_t fatOffset = 0;  // bytes
    std::uint64_t heapOffset = 0;
    std::uint64_t clusters = 0;
    std::uint64_t clusterBytes = 0;
    std::uint32_t rootCluster = 0;

    bool isCluster(std::uint64_t cluster) const { return cluster >= 2 && cluster < clusters + 2; }
    std::uint64_t offsetOf(std::uint64_t cluster) const {
        return heapOffset + (cluster - 2) * clusterBytes;
    }
};

// The geometry of the boot sector, when it is sensible and the cluster heap and the FAT lie on
// the device.
std::optional<ExfatGeometry> exfatGeometry(const std::uint8_t* boot, std::uint64_t deviceBytes) {
    const unsigned sectorShift = boot[108];
    const unsigned clusterShift = boot[109];
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) {
        return std::nullopt;
    }
    ExfatGeometry geometry;
    const std::uint64_t sectorBytes = 1ull << sectorShift;
    geometry.clusterBytes = sectorBytes << clusterShift;
    geometry.fatOffset = le32(boot + 80) * sectorBytes;
    geometry.heapOffset = le32(boot + 88) * sectorBytes;
    geometry.clusters = le32(boot + 92);
    geometry.rootCluster = le32(boot + 96);
    if (geometry.clusters == 0 || geometry.heapOffset > deviceBytes ||
        geometry.clusters > (deviceBytes - geometry.heapOffset) / geometry.clusterBytes ||
        !fitsDevice(deviceBytes, geometry.fatOffset, (geometry.clusters + 2) * 4) ||
        !geometry.isCluster(geometry.rootCluster)) {
        return std::nullopt;
    }
    return geometry;
}

// The FAT's entry for a cluster; 0 when it cannot be read.
std::uint32_t nextCluster(const VolumeBytes& volume, const ExfatGeometry& exfat,
                          std::uint64_t cluster) {
    std::uint8_t entry[4];
    return readInside(volume, exfat.fatOffset + cluster * 4, entry, 4) ? le32(entry) : 0;
}

// Counts the clear bits of the allocation bitmap that starts at the cluster. The bitmap is
// contiguous as mkfs writes it unless the FAT chains it elsewhere; the walk ends after the
// clusters the bitmap needs, so a chain that loops is cut short.
std::optional<std::uint64_t> countFreeClusters(const VolumeBytes& volume,
                                               const ExfatGeometry& exfat, std::uint64_t first) {
    std::uint64_t bitsLeft = exfat.clusters;
    std::uint64_t zeros = 0;
    std::uint64_t remaining = (exfat.clusters + 7) / 8;
    std::uint64_t part = first;
    while (remaining > 0) {
        if (!exfat.isCluster(part)) {
            return std::nullopt;
        }
        const std::uint64_t piece = std::min(remaining, exfat.clusterBytes);
        if (!readPieces(volume, exfat.offsetOf(part), piece, kMaxPiece,
                        [&](const std::uint8_t* data, std::size_t n) {
                            zeros += zeroBits(data, n, bitsLeft);
                        })) {
            return std::nullopt;
        }
        remaining -= piece;
        const std::uint32_t next = nextCluster(volume, exfat, part);
        part = exfat.isCluster(next) ? next : part + 1;
    }
    return zeros;
}

enum class Scan { Found, End, Next };

// Looks through one piece of a directory for the allocation bitmap's entry (type 0x81).
Scan scanForBitmap(const std::uint8_t* data, std::size_t size, std::uint64_t clusters,
                   std::uint64_t& firstCluster) {
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
        const std::uint8_t* entry = data + at;
        if (entry[0] == 0x00) {
            return Scan::End;
        }
        if (entry[0] != 0x81 || (entry[1] & 1) != 0) {
            continue;
        }
        firstCluster = le32(entry + 20);
        return le64(entry + 24) < (clusters + 7) / 8 ? Scan::End : Scan::Found;
    }
    return Scan::Next;
}

// The first cluster of the allocation bitmap, from the root directory; empty when the search
// finds none.
std::optional<std::uint64_t> findBitmap(const VolumeBytes& volume, const ExfatGeometry& exfat) {
    std::uint64_t cluster = exfat.rootCluster;
    const std::uint64_t hops = std::min(kRootClustersSearched, exfat.clusters);
    for (std::uint64_t hop = 0; hop < hops && exfat.isCluster(cluster); ++hop) {
        std::uint64_t firstCluster = 0;
        Scan scan = Scan::Next;
        const bool read =
            readPieces(volume, exfat.offsetOf(cluster), exfat.clusterBytes, kDirectoryPiece,
                       [&](const std::uint8_t* data, std::size_t n) {
                           if (scan == Scan::Next) {
                               scan = scanForBitmap(data, n, exfat.clusters, firstCluster);
                           }
                       });
        if (!read || scan == Scan::End) {
            return std::nullopt;
        }
        if (scan == Scan::Found) {
            return firstCluster;
        }
        cluster = nextCluster(volume, exfat, cluster);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileSystemSpace> readExfatSpace(const VolumeBytes& volume) {
    std::uint8_t boot[512];
    if (!readInside(volume, 0, boot, sizeof boot) || std::memcmp(boot + 3, "EXFAT   ", 8) != 0) {
        return std::nullopt;
    }
    std::optional<ExfatGeometry> exfat = exfatGeometry(boot, volume.size);
    if (!exfat) {
        return std::nullopt;
    }
    FileSystemSpace space;
    space.totalBytes = static_cast<std::int64_t>(exfat->clusters * exfat->clusterBytes);
    std::optional<std::uint64_t> bitmap = findBitmap(volume, *exfat);
    std::optional<std::uint64_t> freeClusters;
    if (bitmap) {
        freeClusters = countFreeClusters(volume, *exfat, *bitmap);
    }
    if (freeClusters) {
        space.freeBytes = static_cast<std::int64_t>(*freeClusters * exfat->clusterBytes);
    }
    return space;
}

}  // namespace calvora::storage::discovery
