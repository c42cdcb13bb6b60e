#include "file_system.h"

#include <algorithm>

#include "platform/linux/text_encoding.h"
#include "storage/format/fat_label.h"

// FAT12, FAT16 and FAT32, written by mkfs.fat: the FAT type and cluster size Windows would give
// a volume, kept within the cluster counts that let a reader tell the types apart.
namespace calvora::storage::format {
namespace {

using namespace plan_terms;

constexpr std::uint32_t kSmallestCluster = 512;
constexpr std::uint32_t kLargestFatCluster = 65536;

// Cluster counts that decide the FAT type: a reader tells FAT12, FAT16 and FAT32 apart by the
// count alone (Microsoft's FAT document fatgen103, "FAT Type Determination"), so a FAT32 with fewer
// than 65525 clusters would be read as FAT16. The FAT32 maximum keeps clear of the values
// 0x0FFFFFF7 and up, which mark bad and last clusters.
struct CountLimits {
    std::uint64_t least;
    std::uint64_t most;
};
constexpr CountLimits kFat12Limits{1, 4084};
constexpr CountLimits kFat16Limits{4085, 65524};
constexpr CountLimits kFat32Limits{65525, 0x0FFFFFF5};

// Below this size mkfs.fat leaves no useful room.
constexpr std::uint64_t kFatLeastBytes = 64 * kKiB;

CountLimits limitsOf(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat12:
            return kFat12Limits;
        case FileSystemKind::Fat16:
            return kFat16Limits;
        default:
            return kFat32Limits;
    }
}

bool fits(FileSystemKind kind, const VolumeGeometry& volume, std::uint32_t clusterSize) {
    ClusterCountRange range = fatClusterCount(kind, volume, clusterSize);
    CountLimits limits = limitsOf(kind);
    return range.least >= limits.least && range.most <= limits.most;
}

// The cluster sizes from the sector size up to 64 KiB.
std::vector<std::uint32_t> fatClusterSizes(std::uint32_t sectorSize) {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t size = std::max(kSmallestCluster, sectorSize); size <= kLargestFatCluster;
         size *= 2) {
        sizes.push_back(size);
    }
    return sizes;
}

// The cluster size Windows gives a FAT32 volume of this size by default (Microsoft's "Default
// cluster size for NTFS, FAT, and exFAT"); it is moved below when the count does not fit.
std::uint32_t windowsFat32Cluster(std::uint64_t bytes) {
    if (bytes < 64 * kMiB)
        return 512;
    if (bytes < 128 * kMiB)
        return 1024;
    if (bytes < 256 * kMiB)
        return 2048;
    if (bytes < 8 * kGiB)
        return 4096;
    if (bytes < 16 * kGiB)
        return 8192;
    if (bytes < 32 * kGiB)
        return 16384;
    return 32768;
}

PlanResult planFat(const PlanRequest& request, const VolumeGeometry& volume) {
    const std::string size = sizeText(volume.bytes);
    if (volume.bytes < kFatLeastBytes) {
        return refuse(fmifs_code::kVolumeTooSmall,
                      "The drive (" + size + ") is too small for FAT: it needs at least " +
                          sizeText(kFatLeastBytes) + ".");
    }
    if (request.clusterSize != 0) {
        if (auto refusal = refuseSmallerThanSector(request.clusterSize, volume)) {
            return *refusal;
        }
        if (request.clusterSize > kLargestFatCluster) {
            return refuse(fmifs_code::kClusterSizeTooBig, "FAT clusters hold at most 64 KiB; " +
                                                              bytesText(request.clusterSize) +
                                                              " is too big.");
        }
        for (FileSystemKind kind : {FileSystemKind::Fat12, FileSystemKind::Fat16}) {
            if (fits(kind, volume, request.clusterSize)) {
                return accept(kind, request.clusterSize, request, volume);
            }
        }
        if (fatClusterCount(FileSystemKind::Fat16, volume, request.clusterSize).most >
            kFat16Limits.most) {
            return refuse(fmifs_code::kClusterSizeTooSmall,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too small for FAT on " + size +
                              ": FAT16 holds at most 65524 clusters.");
        }
        return refuse(fmifs_code::kClusterSizeTooBig,
                      "Clusters of " + bytesText(request.clusterSize) + " do not fit FAT on " +
                          size + ": choose a smaller cluster size.");
    }
    // As Windows: FAT12 below 16 MiB, FAT16 above, each with the smallest cluster that keeps
    // the count in range.
    std::vector<FileSystemKind> kinds;
    if (volume.bytes < 16 * kMiB) {
        kinds.push_back(FileSystemKind::Fat12);
    }
    kinds.push_back(FileSystemKind::Fat16);
    for (FileSystemKind kind : kinds) {
        for (std::uint32_t clusterSize : fatClusterSizes(volume.sectorSize)) {
            if (fits(kind, volume, clusterSize)) {
                return accept(kind, clusterSize, request, volume);
            }
        }
    }
    return refuse(fmifs_code::kVolumeTooBig,
                  "The drive (" + size +
                      ") is too big for FAT, which holds at most 4 GiB: choose FAT32 or exFAT.");
}

PlanResult planFat32(const PlanRequest& request, const VolumeGeometry& volume) {
    const std::string size = sizeText(volume.bytes);
    const std::uint32_t sector = std::max(kSmallestCluster, volume.sectorSize);
    if (request.clusterSize != 0) {
        if (auto refusal = refuseSmallerThanSector(request.clusterSize, volume)) {
            return *refusal;
        }
        if (request.clusterSize > kLargestFatCluster) {
            return refuse(fmifs_code::kClusterSizeTooBig, "FAT32 clusters hold at most 64 KiB; " +
                                                              bytesText(request.clusterSize) +
                                                              " is too big.");
        }
        ClusterCountRange range =
            fatClusterCount(FileSystemKind::Fat32, volume, request.clusterSize);
        if (range.most > kFat32Limits.most) {
            return refuse(fmifs_code::kClusterSizeTooSmall,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too small for FAT32 on " + size + ".");
        }
        if (range.least < kFat32Limits.least) {
            if (!fits(FileSystemKind::Fat32, volume, sector)) {
                return refuse(fmifs_code::kVolumeTooSmall,
                              "The drive (" + size +
                                  ") is too small for FAT32, which needs at least 65525 "
                                  "clusters (about 33 MiB): choose FAT or exFAT.");
            }
            return refuse(fmifs_code::kClusterSizeTooBig,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too big for FAT32 on " + size +
                              ": it needs at least 65525 clusters.");
        }
        return accept(FileSystemKind::Fat32, request.clusterSize, request, volume);
    }
    const std::uint32_t preferred = std::max(windowsFat32Cluster(volume.bytes), sector);
    for (std::uint32_t clusterSize = preferred; clusterSize >= sector; clusterSize /= 2) {
        if (fits(FileSystemKind::Fat32, volume, clusterSize)) {
            return accept(FileSystemKind::Fat32, clusterSize, request, volume);
        }
    }
    for (std::uint32_t clusterSize = preferred * 2; clusterSize <= kLargestFatCluster;
         clusterSize *= 2) {
        if (fits(FileSystemKind::Fat32, volume, clusterSize)) {
            return accept(FileSystemKind::Fat32, clusterSize, request, volume);
        }
    }
    if (fatClusterCount(FileSystemKind::Fat32, volume, sector).least < kFat32Limits.least) {
        return refuse(fmifs_code::kVolumeTooSmall,
                      "The drive (" + size +
                          ") is too small for FAT32, which needs at least 65525 clusters "
                          "(about 33 MiB): choose FAT or exFAT.");
    }
    return refuse(fmifs_code::kVolumeTooBig,
                  "The drive (" + size + ") is too big for FAT32: choose exFAT or NTFS.");
}

std::vector<std::string> mkfsFatOptions(const FormatPlan& plan, const MkfsTarget&,
                                        const std::string& oemCodePage) {
    const bool fat32 = plan.kind == FileSystemKind::Fat32;
    std::vector<std::string> options{"-F",
                                     fat32                                ? "32"
                                     : plan.kind == FileSystemKind::Fat16 ? "16"
                                                                          : "12",
                                     "-s", std::to_string(plan.clusterSize / plan.sectorSize)};
    // The layout the cluster count was computed for.
    if (!fat32) {
        options.insert(options.end(), {"-r", "512"});
    }
    if (!plan.labelUtf8.empty()) {
        // A label with bytes mkfs.fat refuses goes to it as its stand-in, to be written after.
        const std::string standIn = fatLabelStandIn(plan.labelOem);
        options.insert(options.end(), {"-n", standIn.empty() ? plan.labelUtf8 : standIn});
        if (int number = platform::linux_os::codePageNumber(oemCodePage); number != 0) {
            options.push_back("--codepage=" + std::to_string(number));
        }
    }
    return options;
}

// mkfs.fat counts the size after the target in blocks of 1 KiB.
std::string mkfsFatSize(const FormatPlan&, std::uint64_t bytes) {
    return std::to_string(bytes / 1024);
}

}  // namespace

ClusterCountRange fatClusterCount(FileSystemKind kind, const VolumeGeometry& volume,
                                  std::uint32_t clusterSize) {
    const std::uint64_t sector = volume.sectorSize;
    if (sector == 0 || clusterSize < sector) {
        return {};
    }
    const std::uint64_t sectors = volume.bytes / sector;
    const std::uint64_t perCluster = clusterSize / sector;
    // mkfs.fat's layout: 1 reserved sector and a root directory of 512 entries of 32 bytes
    // for FAT12/16, 32 reserved sectors and no fixed root directory for FAT32; two FATs.
    const bool fat32 = kind == FileSystemKind::Fat32;
    const std::uint64_t reserved = fat32 ? 32 : 1;
    const std::uint64_t rootSectors = fat32 ? 0 : (512 * 32 + sector - 1) / sector;
    if (sectors <= reserved + rootSectors) {
        return {};
    }
    const std::uint64_t available = sectors - reserved - rootSectors;
    ClusterCountRange range;
    range.most = available / perCluster;
    // FAT entries: 12, 16 or 32 bits for each cluster and the two reserved entries.
    const std::uint64_t entryBits = kind == FileSystemKind::Fat12 ? 12 : fat32 ? 32 : 16;
    const std::uint64_t fatSectors = ((range.most + 2) * entryBits / 8 + sector) / sector;
    // mkfs.fat aligns the data area to a whole cluster.
    const std::uint64_t overhead = 2 * fatSectors + 2 * perCluster;
    range.least = available > overhead ? (available - overhead) / perCluster : 0;
    // The FATs are at least as large as the fewest clusters need, which bounds the most.
    const std::uint64_t fatSectorsAtLeast = ((range.least + 2) * entryBits / 8) / sector;
    if (available > 2 * fatSectorsAtLeast) {
        range.most = (available - 2 * fatSectorsAtLeast) / perCluster;
    }
    return range;
}

const FileSystem& fatFileSystem() {
    static const FileSystem fat{"FAT",   "mkfs.fat",     "dosfstools", true,
                                planFat, mkfsFatOptions, mkfsFatSize};
    return fat;
}

const FileSystem& fat32FileSystem() {
    static const FileSystem fat32{"FAT32",   "mkfs.fat",     "dosfstools", true,
                                  planFat32, mkfsFatOptions, mkfsFatSize};
    return fat32;
}

}  // namespace calvora::storage::format
