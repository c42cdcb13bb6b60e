#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "storage/seams/callback_codes.h"

namespace calvora::storage::format {

enum class FileSystemKind { Fat12, Fat16, Fat32, ExFat, Ntfs };

// The family a name the engine hands over stands for: "FAT" covers FAT12 and FAT16.
enum class FileSystemFamily { Fat, Fat32, ExFat, Ntfs };

std::optional<FileSystemFamily> familyOf(std::u16string_view fileSystemName);
FileSystemFamily familyOf(FileSystemKind kind);
// "FAT32", "exFAT", ... as a report line names it.
std::string displayName(FileSystemFamily family);
std::string displayName(FileSystemKind kind);
// The tool that writes a family, and the Debian package it comes in.
std::string toolOf(FileSystemFamily family);
std::string packageOf(FileSystemFamily family);

struct VolumeGeometry {
    std::uint64_t bytes = 0;
    std::uint32_t sectorSize = 512;
};

struct PlanRequest {
    FileSystemFamily family = FileSystemFamily::Fat32;
    std::u16string label;
    std::uint32_t clusterSize = 0;  // bytes; 0 lets the library choose
};

// What will be written, decided before anything is.
struct FormatPlan {
    FileSystemKind kind = FileSystemKind::Fat32;
    // 0 leaves the choice to the tool (exFAT and NTFS, which choose as Windows does).
    std::uint32_t clusterSize = 0;
    std::string labelUtf8;
    // A FAT label as it is stored: in the OEM code page.
    std::string labelOem;
    std::uint32_t sectorSize = 512;
};

// Why a request cannot be carried out on a volume: a callback code (0 for none) and a line.
struct PlanRefusal {
    std::uint32_t code = 0;
    std::string reason;
};

struct PlanResult {
    std::optional<FormatPlan> plan;
    PlanRefusal refusal;
};

// Checks the label against what the file system can hold; the refusal when it cannot.
// The OEM code page (iconv name) is the one FAT labels are stored in.
std::optional<PlanRefusal> checkLabel(FileSystemFamily family, std::u16string_view label,
                                      const std::string& oemCodePage);

// What a run needs to know of the file system before anything is written: its family and the
// mkfs tool that writes it.
struct FileSystemChoice {
    FileSystemFamily family = FileSystemFamily::Fat32;
    std::string tool;  // the tool's path
};

// The file system asked for, its tool (looked for in toolDirectories) and the label it must
// hold, checked in that order; the refusal of the first that fails.
std::variant<FileSystemChoice, PlanRefusal> chooseFileSystem(
    std::u16string_view fileSystemName, std::u16string_view label,
    const std::vector<std::string>& toolDirectories, const std::string& oemCodePage);

// Decides kind and cluster size for the volume, or says why the request does not fit it.
PlanResult planFormat(const PlanRequest& request, const VolumeGeometry& volume,
                      const std::string& oemCodePage);

// Where the tool writes: a device or an image file, and for a device where it starts on its
// disk, in the plan's sectors (0 for a whole disk), which NTFS records in its boot sector.
struct MkfsTarget {
    std::string path;
    bool isImageFile = false;
    std::uint64_t startSector = 0;
    // Where the file system ends when that is before the end of what path names (a stick that
    // holds less than it claims); 0: at its end. Only for a kind whose tool takes a size.
    std::uint64_t volumeBytes = 0;
};

// Whether the kind's tool can be told where the file system ends (MkfsTarget::volumeBytes);
// one that cannot takes the size only from what it writes on.
bool toolTakesAVolumeSize(FileSystemKind kind);

// The command line of the tool that writes the plan onto target. A FAT label with bytes
// mkfs.fat refuses goes to it as its stand-in (fatLabelStandIn), to be written afterwards.
std::vector<std::string> mkfsArguments(const FormatPlan& plan, const std::string& toolPath,
                                       const MkfsTarget& target, const std::string& oemCodePage);

// Bounds on the number of data clusters mkfs.fat gives a volume; exact within the slack of
// its alignment of the data area.
struct ClusterCountRange {
    std::uint64_t least = 0;
    std::uint64_t most = 0;
};
ClusterCountRange fatClusterCount(FileSystemKind kind, const VolumeGeometry& volume,
                                  std::uint32_t clusterSize);

}  // namespace calvora::storage::format
