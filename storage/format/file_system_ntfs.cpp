#include "file_system.h"

// NTFS, written by mkntfs, which chooses the cluster size as Windows does unless one is asked
// for.
namespace calvora::storage::format {
namespace {

using namespace plan_terms;

// mkntfs wants 1 MiB and a sector.
constexpr std::uint64_t kNtfsLeastBytes = 2 * kMiB;
// Cluster numbers are 32 bits in Windows; mkntfs takes clusters up to 2 MiB.
constexpr std::uint64_t kNtfsLargestCluster = 2 * kMiB;
constexpr std::uint64_t kNtfsMostClusters = 0xFFFFFFFFull;

PlanResult planNtfs(const PlanRequest& request, const VolumeGeometry& volume) {
    const std::string size = sizeText(volume.bytes);
    if (volume.bytes < kNtfsLeastBytes) {
        return refuse(fmifs_code::kVolumeTooSmall,
                      "The drive (" + size + ") is too small for NTFS: it needs at least " +
                          sizeText(kNtfsLeastBytes) + ".");
    }
    if (request.clusterSize != 0) {
        if (auto refusal = refuseSmallerThanSector(request.clusterSize, volume)) {
            return *refusal;
        }
        if (request.clusterSize > kNtfsLargestCluster) {
            return refuse(fmifs_code::kClusterSizeTooBig, "NTFS clusters hold at most 2 MiB; " +
                                                              bytesText(request.clusterSize) +
                                                              " is too big.");
        }
        if (volume.bytes / request.clusterSize > kNtfsMostClusters) {
            return refuse(fmifs_code::kClusterSizeTooSmall,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too small for NTFS on " + size + ".");
        }
    }
    return accept(FileSystemKind::Ntfs, request.clusterSize, request, volume);
}

std::vector<std::string> mkntfsOptions(const FormatPlan& plan, const MkfsTarget& target,
                                       const std::string&) {
    // -Q: the zeros of a full format are written before, not again by mkntfs.
    // -F: the volume has been checked; mkntfs would refuse a whole disk or a file.
    std::vector<std::string> options{"-Q", "-F"};
    if (!plan.labelUtf8.empty()) {
        options.insert(options.end(), {"-L", plan.labelUtf8});
    }
    if (plan.clusterSize != 0) {
        options.insert(options.end(), {"-c", std::to_string(plan.clusterSize)});
    }
    if (target.isImageFile) {
        options.insert(options.end(), {"-s", std::to_string(plan.sectorSize), "-p", "0"});
    } else {
        // Where the volume starts on its disk, which mkntfs cannot ask of every kernel (a loop
        // device's partition) nor of a descriptor's path; and the geometry Windows expects of a
        // stick.
        options.insert(options.end(),
                       {"-p", std::to_string(target.startSector), "-S", "63", "-H", "255"});
    }
    return options;
}

// mkntfs counts the size after the device in sectors.
std::string mkntfsSize(const FormatPlan& plan, std::uint64_t bytes) {
    return std::to_string(bytes / plan.sectorSize);
}

}  // namespace

const FileSystem& ntfsFileSystem() {
    static const FileSystem ntfs{"NTFS",   "mkntfs",      "ntfs-3g", false,
                                 planNtfs, mkntfsOptions, mkntfsSize};
    return ntfs;
}

}  // namespace calvora::storage::format
