#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_root.h"

namespace calvora::tools {

// What the command line asks for.
struct FormatOptions {
    bool list = false;
    bool help = false;
    bool version = false;
    // The engine's file-system index: 0 NTFS, 1 FAT, 2 FAT32, 3 EXFAT.
    std::uint8_t fileSystemIndex = 2;
    std::string label;  // as typed, in the terminal's character set
    bool quick = false;
    // Linux: the full format checks for bad and fake capacity first.
    bool verify = false;
    std::int32_t clusterSize = 0;
    std::optional<std::uint64_t> createBytes;
    bool yes = false;
    bool allowFixed = false;
    // The whole disk behind the target gets a new partition table with one partition, which is
    // formatted (Linux).
    bool wholeStick = false;
    // With wholeStick: the new partition ends here (the real capacity --verify found).
    std::optional<std::uint64_t> partitionEndBytes;
    // Flush, release and power off the targets instead of formatting them.
    bool powerOff = false;
    // Probes the target for fake capacity, keeping its data; formats nothing.
    bool probe = false;
    std::string target;  // the first of targets
    // Several targets are formatted side by side, one process each.
    std::vector<std::string> targets;
};

struct ParseResult {
    std::optional<FormatOptions> options;
    std::string error;  // bad usage: what was wrong
};

ParseResult parseFormatOptions(const std::vector<std::string>& arguments);

// "64M", "1G", "512K", "4096", "1.5G" is refused: whole numbers with an optional binary suffix
// K, M, G or T (also KiB, MiB, ... and KB, MB, ...); empty when not a size.
std::optional<std::uint64_t> parseSize(const std::string& text);

// A drive letter or root as listed (E, e:, E:\); 0 when the text is none.
char driveLetterOf(const std::string& target);
// A drive named as --list names it: a letter or its root, or the volume path of a drive
// without a letter ("\\?\Volume{id}\"); none for anything else (a device, an image file).
std::optional<platform::DriveRoot> driveRootOf(const std::string& target);

extern const char* const kUsage;
// --help: the usage with what each option does.
extern const char* const kHelp;

}  // namespace calvora::tools
