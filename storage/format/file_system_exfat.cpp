#include "file_system.h"

// exFAT, written by mkfs.exfat, which chooses the cluster size as Windows does unless one is
// asked for.
namespace calvora::storage::format {
namespace {

using namespace plan_terms;

// mkfs.exfat puts its FAT and cluster heap on 1 MiB boundaries: below this it cannot.
constexpr std::uint64_t kExFatLeastBytes = 4 * kMiB;
// Clusters of up to 32 MiB (Microsoft's exFAT file system document); at least a handful in
// the heap for the bitmap, the up-case table and the root directory.
constexpr std::uint64_t kExFatLargestCluster = 32 * kMiB;
constexpr std::uint64_t kExFatHeapOffset = 2 * kMiB;
constexpr std::uint64_t kExFatLeastHeapClusters = 16;
constexpr std::uint64_t kExFatMostClusters = 0xFFFFFFF5ull;

PlanResult planExFat(const PlanRequest& request, const VolumeGeometry& volume) {
    const std::string size = sizeText(volume.bytes);
    if (volume.bytes < kExFatLeastBytes) {
        return refuse(fmifs_code::kVolumeTooSmall,
                      "The drive (" + size + ") is too small for exFAT: it needs at least " +
                          sizeText(kExFatLeastBytes) + ".");
    }
    if (request.clusterSize != 0) {
        if (auto refusal = refuseSmallerThanSector(request.clusterSize, volume)) {
            return *refusal;
        }
        const std::uint64_t heapClusters = (volume.bytes - kExFatHeapOffset) / request.clusterSize;
        if (request.clusterSize > kExFatLargestCluster || heapClusters < kExFatLeastHeapClusters) {
            return refuse(fmifs_code::kClusterSizeTooBig,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too big for exFAT on " + size + ".");
        }
        if (volume.bytes / request.clusterSize > kExFatMostClusters) {
            return refuse(fmifs_code::kClusterSizeTooSmall,
                          "Clusters of " + bytesText(request.clusterSize) +
                              " are too small for exFAT on " + size + ".");
        }
    }
    return accept(FileSystemKind::ExFat, request.clusterSize, request, volume);
}

std::vector<std::string> mkfsExFatOptions(const FormatPlan& plan, const MkfsTarget&,
                                          const std::string&) {
    std::vector<std::string> options;
    if (!plan.labelUtf8.empty()) {
        options.insert(options.end(), {"-L", plan.labelUtf8});
    }
    if (plan.clusterSize != 0) {
        options.insert(options.end(), {"-c", std::to_string(plan.clusterSize)});
    }
    return options;
}

}  // namespace

const FileSystem& exFatFileSystem() {
    // mkfs.exfat has no size argument: it takes the size of what it writes on.
    static const FileSystem exFat{"exFAT",   "mkfs.exfat",     "exfatprogs", false,
                                  planExFat, mkfsExFatOptions, nullptr};
    return exFat;
}

}  // namespace calvora::storage::format
