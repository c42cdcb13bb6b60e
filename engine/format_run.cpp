#include <array>
#include <string>

#include "engine/Unit_formatdisk.h"
#include "engine/report_texts.h"
#include "engine/visible_text.h"
#include "platform/ascii_case.h"
#include "platform/drive_root.h"

namespace calvora::engine {
namespace {

// Drives with at most this many bytes count as blank or absent.
constexpr std::int64_t kBlankDriveLimit = 100;

constexpr std::array<std::int32_t, 8> kAcceptedClusterSizes = {512,  1024,  2048,  4096,
                                                               8192, 16384, 32768, 65536};

// The names the library expects, by file-system index.
constexpr std::array<std::u16string_view, 4> kFileSystemNames = {u"NTFS", u"FAT", u"FAT32",
                                                                 u"EXFAT"};

bool isVolumePath(const std::string& root) {
    const std::optional<platform::DriveRoot> parsed = platform::DriveRoot::parse(root);
    return parsed && parsed->isVolumePath();
}

// A is 1, B is 2, ...; 0 (no drive) for an empty root.
int driveNumberOf(const std::string& root) {
    return root.empty() ? 0 : static_cast<unsigned char>(root[0]) - 64;
}

// A root the engine takes: a second character ":" ("E:\"), or a volume path, by which a volume
// without a letter is reached.
bool isDriveRoot(const std::string& root) {
    return (root.size() >= 2 && root[1] == ':') || isVolumePath(root);
}

// The name a volume of the requested file system reports. The library takes "EXFAT", but an
// exFAT volume calls itself "exFAT"; NTFS, FAT and FAT32 volumes report the library's names.
std::u16string_view reportedNameOf(std::u16string_view requested) {
    return requested == u"EXFAT" ? std::u16string_view(u"exFAT") : requested;
}

}  // namespace

std::u16string_view fileSystemNameOf(int FileSystemIndex) {
    if (FileSystemIndex < 0 || FileSystemIndex >= static_cast<int>(kFileSystemNames.size())) {
        return {};
    }
    return kFileSystemNames[static_cast<std::size_t>(FileSystemIndex)];
}

void Tdorvformatcheckdisk::writeReportHead(std::string_view heading, std::string_view section) {
    DoInfo(std::string(report::kRule));
    DoInfo(std::string(heading));
    DoInfo(std::string(report::kRule));
    DoInfo(std::string(report::kDatePrefix) + m_platform.clock.shortDate());
    DoInfo(std::string(report::kTimePrefix) + m_platform.clock.longTime());
    DoInfo("");
    DoInfo(std::string(section));
}

std::int64_t Tdorvformatcheckdisk::driveBytes(const std::string& root, bool free) {
    if (isVolumePath(root)) {
        const std::u16string root16 = m_platform.codePages.ansiToUtf16(root);
        return free ? m_platform.volumes.freeBytesOfRoot(root16)
                    : m_platform.volumes.totalBytesOfRoot(root16);
    }
    const int driveNumber = driveNumberOf(root);
    return free ? m_platform.volumes.freeBytes(driveNumber)
                : m_platform.volumes.totalBytes(driveNumber);
}

void Tdorvformatcheckdisk::writeVolumeSpace(const std::string& root) {
    DoInfo(std::string(report::kVolumeSpacePrefix) + root + std::to_string(driveBytes(root, true)));
}

void Tdorvformatcheckdisk::writeRefusedDrive(const std::string& root, const std::string& refusal) {
    writeReportHead(report::kHeadingFormatted, report::kSectionDrive);
    // What anyone may know of the drive (udev's record of its label and file system), else
    // only its name: never "unformatted" for a drive that could not be looked at.
    const std::optional<platform::VolumeInformation> information =
        m_platform.volumes.volumeInformation(m_platform.codePages.ansiToUtf16(root));
    if (information) {
        writeVolumeLines(*information);
    } else {
        DoInfo(std::string(report::kDrivePrefix) + root);
    }
    LastMessage = visibleText(refusal);
    DoInfo(LastMessage);
}

bool Tdorvformatcheckdisk::FormatDisk(const std::string& Root, std::uint8_t MediaType,
                                      std::uint8_t FileSystemIndex, const std::string& Label,
                                      bool QuickFormat, std::int32_t ClusterSize, bool WholeStick,
                                      std::uint64_t PartitionEndBytes) {
    LastMessage.clear();
    if (!LoadFmifs()) {
        return false;
    }
    const std::string root = platform::asciiUpperCase(Root);
    platform::FormatExArguments arguments;
    arguments.root = m_platform.codePages.ansiToUtf16(root);
    arguments.label = m_platform.codePages.ansiToUtf16(platform::asciiUpperCase(Label));

    switch (MediaType) {
        case 0:
            arguments.mediaFlag = platform::kMediaHardDisk;
            break;
        case 1:
            arguments.mediaFlag = platform::kMediaFloppy;
            break;
        default:
            DoInfo(std::string(report::kUnknownMediaType) + std::to_string(MediaType));
            return false;
    }
    arguments.fileSystemName = std::u16string(fileSystemNameOf(FileSystemIndex));
    if (arguments.fileSystemName.empty()) {
        DoInfo(std::string(report::kUnknownFileSystem) + std::to_string(FileSystemIndex));
        return false;
    }

    arguments.clusterSize = 0;
    for (std::int32_t accepted : kAcceptedClusterSizes) {
        if (ClusterSize == accepted) {
            arguments.clusterSize = static_cast<std::uint32_t>(ClusterSize);
        }
    }

    FormatDone = false;
    m_quickFormatGranted = false;
    bool quick = QuickFormat;
    const std::int64_t driveSize = driveBytes(root, false);
    // A drive this process was refused may look blank or absent to it: that is not what it is.
    const std::string refusal = m_platform.volumes.refusalOf(arguments.root);

    if (driveSize <= kBlankDriveLimit) {
        if (!isDriveRoot(root)) {
            throw FmtChkException(std::string(report::kInvalidDriveBlank) + root);
        }
        if (!refusal.empty()) {
            writeRefusedDrive(root, refusal);
            return false;
        }
        writeReportHead(report::kHeadingBlank, report::kSectionBlank);
        DoInfo(std::string(report::kDrivePrefix) + root);
        DoInfo(std::string(report::kVolumeLabelNone));
        quick = false;
    } else if (!refusal.empty()) {
        writeRefusedDrive(root, refusal);
        return false;
    } else {
        writeReportHead(report::kHeadingFormatted, report::kSectionDrive);
        std::u16string currentFileSystem;
        CheckDrive(arguments.root, true, currentFileSystem);
        // Quick format only keeps what is there: another file system needs a full format. The
        // names are compared exactly, as the volume reports them.
        if (currentFileSystem != reportedNameOf(arguments.fileSystemName)) {
            quick = false;
        }
        writeVolumeSpace(root);
    }
    // The whole stick keeps nothing: its signatures are wiped and a new table written either
    // way, so a quick format of it is always granted and only a full format writes zeros.
    if (WholeStick) {
        quick = QuickFormat;
    }

    ActiveFormatter = this;
    DoInfo("");
    DoInfo(timeStamped(report::kStartingToFormat));

    arguments.quickFormat = quick ? 0xFFFFFFFFu : 0u;
    arguments.wholeStick = WholeStick;
    arguments.partitionEndBytes = WholeStick ? PartitionEndBytes : 0;
    m_quickFormatGranted = quick;
    if (m_platform.fmifs.hasFormatEx()) {
        m_platform.fmifs.library().formatEx(arguments, &FmifsCallback);
    }

    if (FormatDone) {
        DoInfo("");
        DoInfo(std::string(report::kSectionDrive));
        std::u16string newFileSystem;
        CheckDrive(arguments.root, false, newFileSystem);
        writeVolumeSpace(root);
        DoInfo("");
        DoInfo(std::string(report::kRule));
        DoInfo("");
        DoInfo(std::string(report::kRule));
    }
    return FormatDone;
}

}  // namespace calvora::engine
