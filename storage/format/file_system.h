#pragma once

// What the plan knows of each file system it writes, one file each (file_system_fat.cpp,
// file_system_exfat.cpp, file_system_ntfs.cpp): its name, the tool that writes it and the
// package the tool comes in, how its label is stored, how a volume's clusters are chosen, and
// the tool's options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/format/format_plan.h"

namespace calvora::storage::format {

struct FileSystem {
    const char* name;  // as a report line names the family
    const char* tool;
    const char* package;
    // FAT stores its label in capitals of the OEM code page, and counts its length in those
    // bytes; the others store what they are given.
    bool labelInOemCodePage;
    PlanResult (*plan)(const PlanRequest& request, const VolumeGeometry& volume);
    // The tool's options for the plan: what goes between the tool's path and the target.
    std::vector<std::string> (*toolOptions)(const FormatPlan& plan, const MkfsTarget& target,
                                            const std::string& oemCodePage);
    // The tool's argument after the target that ends the file system after `bytes`, before the
    // end of what it writes on; none (nullptr) when the tool takes no size.
    std::string (*volumeSize)(const FormatPlan& plan, std::uint64_t bytes);
};

const FileSystem& fatFileSystem();
const FileSystem& fat32FileSystem();
const FileSystem& exFatFileSystem();
const FileSystem& ntfsFileSystem();

// What every plan says the same way.
namespace plan_terms {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// "64 KiB", "33 MiB", "12 GiB": a size as a refusal names it.
std::string sizeText(std::uint64_t bytes);
std::string bytesText(std::uint64_t bytes);

PlanResult refuse(std::uint32_t code, std::string reason);
PlanResult accept(FileSystemKind kind, std::uint32_t clusterSize, const PlanRequest& request,
                  const VolumeGeometry& volume);
// A requested cluster must be a whole power of two of at least one sector.
std::optional<PlanResult> refuseSmallerThanSector(std::uint32_t clusterSize,
                                                  const VolumeGeometry& volume);

}  // namespace plan_terms
}  // namespace calvora::storage::format
