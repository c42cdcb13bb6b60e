/*
 * Shared helpers for the per-file-system plan functions: size and byte text for refusal messages,
 * builders of a refused or accepted PlanResult, and the cluster check a plan runs before its own
 * limits.
 */
#include "file_system.h"

#include "platform/linux/text_encoding.h"

namespace calvora::storage::format::plan_terms {
namespace {

// Clearing the lowest set bit leaves zero only for a power of two: 4096 & 4095 is 0, 1536 & 1535
// is 1024; zero is excluded first.
bool isPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

// Picks the unit by a threshold of ten and truncates: 15 GiB prints "15 GiB", 9.5 GiB prints "9728
// MiB", 2 MiB prints "2048 KiB".
std::string sizeText(std::uint64_t bytes) {
    if (bytes >= 10 * kGiB) {
        return std::to_string(bytes / kGiB) + " GiB";
    }
    if (bytes >= 10 * kMiB) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes / kKiB) + " KiB";
}

std::string bytesText(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

PlanResult refuse(std::uint32_t code, std::string reason) {
    PlanResult result;
    result.refusal = PlanRefusal{code, std::move(reason)};
    return result;
}

// The cluster size is stored as given, so a zero from the request stays zero; the label is carried
// over as UTF-8.
PlanResult accept(FileSystemKind kind, std::uint32_t clusterSize, const PlanRequest& request,
                  const VolumeGeometry& volume) {
    PlanResult result;
    FormatPlan plan;
    plan.kind = kind;
    plan.clusterSize = clusterSize;
    plan.labelUtf8 = platform::linux_os::utf16ToUtf8(request.label);
    plan.sectorSize = volume.sectorSize;
    result.plan = plan;
    return result;
}

std::optional<PlanResult> refuseSmallerThanSector(std::uint32_t clusterSize,
                                                  const VolumeGeometry& volume) {
    if (clusterSize < volume.sectorSize || !isPowerOfTwo(clusterSize)) {
        return refuse(fmifs_code::kClusterSizeTooSmall,
                      "A cluster of " + bytesText(clusterSize) +
                          " cannot be used: clusters are whole powers of two of the drive's "
                          "sector of " +
                          bytesText(volume.sectorSize) + ".");
    }
    return std::nullopt;
}

}  // namespace calvora::storage::format::plan_terms
