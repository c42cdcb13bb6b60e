/*
 * Reads clvra-format's command line into FormatOptions in one pass, then checks which options may
 * go together, returning either the options or one error text. An option with a value takes it
 * after = or as the next argument, and a flag refuses an = value. sawFormatOption notes any option
 * that only matters to a format, so --list, --probe and --power-off can refuse it. parseSize gives
 * the byte counts of --cluster, --create and --partition-end, and driveLetterOf and driveRootOf
 * tell a drive target from a device or image path. The usage and help texts differ between Windows
 * and other systems.
 */
#include "clvra_format/format_options.h"

#include <array>
#include <charconv>

#include "platform/ascii_case.h"

namespace calvora::tools {
namespace {

// Images larger than this are surely a typing error.
constexpr std::uint64_t kLargestImage = 1ull << 44;  // 16 TiB

// Names are matched against the upper-cased argument, and the index is what FormatOptions stores.
// The order is the one fileSystemName prints from.
struct FileSystemName {
    const char* name;
    std::uint8_t index;
};
constexpr std::array<FileSystemName, 4> kFileSystems{
    {{"NTFS", 0}, {"FAT", 1}, {"FAT32", 2}, {"EXFAT", 3}}};

// Accepts only a whole, non-empty run of decimal digits that fits in 64 bits. Anything left over
// or an overflow gives nullopt.
std::optional<std::uint64_t> parseNumber(const std::string& text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

#ifdef _WIN32
// Windows formats drives by letter only.
const char* const kUsage =
    "usage: clvra-format [--fs NTFS|FAT|FAT32|EXFAT] [--label TEXT] [--quick]\n"
    "                    [--cluster BYTES] [--yes] [--allow-fixed] DRIVE\n"
    "       clvra-format --list\n"
    "       clvra-format --help | --version\n"
    "DRIVE: a drive letter or root as listed (E, E:, E:\\).\n";
#else
const char* const kUsage =
    "usage: clvra-format [--fs NTFS|FAT|FAT32|EXFAT] [--label TEXT] [--quick] [--verify]\n"
    "                    [--cluster BYTES] [--create SIZE] [--yes] [--allow-fixed]\n"
    "                    [--whole-device [--partition-end SIZE]] TARGET...\n"
    "       clvra-format --probe [--allow-fixed] TARGET\n"
    "       clvra-format --power-off TARGET...\n"
    "       clvra-format --list\n"
    "       clvra-format --help | --version\n"
    "TARGET: a drive letter or root as listed (E, E:, E:\\, or the volume path\n"
    "\\\\?\\Volume{...}\\ of a drive without a letter), a block device, or an image file\n"
    "(--create 64M makes or resizes it first). Several targets are formatted at once.\n";
#endif

// The man page test requires every long option named here to appear in clvra-format's man page.
const char* const kHelp =
#ifdef _WIN32
    "clvra-format formats a drive and prints the disk report. The drive that holds Windows\n"
    "is never formatted.\n"
#else
    "clvra-format formats a drive, block device or image file and prints the disk report.\n"
#endif
    "\n"
    "  --fs NAME       NTFS, FAT, FAT32 (the default) or EXFAT\n"
    "  --label TEXT    the volume label\n"
    "  --quick         only write the file system (when the drive already holds it)\n"
#ifndef _WIN32
    "  --verify        check for bad and fake capacity first: write a test pattern over the\n"
    "                  whole drive and read it back, then write zeros and the file system;\n"
    "                  reports bad blocks and the capacity the drive really holds; with\n"
    "                  --quick, the probe (see --probe) is the check\n"
#endif
    "  --cluster BYTES cluster size, 512 to 65536, a power of two\n"
#ifndef _WIN32
    "  --create SIZE   make or resize the image file first (64M, 1G, ...)\n"
#endif
    "  --yes           do not ask before formatting\n"
    "  --allow-fixed   also format fixed drives\n"
#ifndef _WIN32
    "  --whole-device  wipe the whole stick behind TARGET and make it one partition filling\n"
    "                  it (for a stick holding a live-system image or several partitions)\n"
    "  --partition-end SIZE\n"
    "                  with --whole-device: the partition ends at SIZE from the stick's start\n"
    "                  (24M, 7G, ...), the real capacity --verify found on a fake stick\n"
    "  --probe         find out in seconds whether the stick holds what it claims: tagged\n"
    "                  blocks written at chosen positions and read back; every block it\n"
    "                  overwrites is put back, so the stick keeps its data\n"
    "  --power-off     flush the USB drives and power them off, so they can be pulled\n"
#endif
#ifdef _WIN32
    "  --list          list the drives with letter, type, label, file system, size\n"
#else
    "  --list          list the drives with letter, type, label, file system, size, device;\n"
    "                  a drive beyond the letters with its volume path in place of a letter\n"
#endif
    "  --help, -h      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit codes: 0 formatted, 1 failed, refused or cancelled, 2 the drive check refused the\n"
    "drive, 64 bad usage. See clvra-format(1).\n";

// Leading digits first, then a case-insensitive binary unit. "64M", "64mb" and "64MiB" all give 64
// << 20 = 67108864, and no suffix or "B" means bytes. Zero, an empty text, "1.5G" (suffix ".5G")
// or an unknown suffix give nullopt.
std::optional<std::uint64_t> parseSize(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    std::optional<std::uint64_t> number = parseNumber(text.substr(0, digits));
    if (!number) {
        return std::nullopt;
    }
    const std::string suffix = platform::asciiUpperCase(text.substr(digits));
    // -1 marks a suffix that no unit matched.
    int shift = -1;
    static constexpr std::array<std::pair<char, int>, 4> kUnits{
        {{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}}};
    if (suffix.empty() || suffix == "B") {
        shift = 0;
    } else {
        for (auto [unit, bits] : kUnits) {
            if (suffix == std::string(1, unit) || suffix == std::string(1, unit) + "B" ||
                suffix == std::string(1, unit) + "IB") {
                shift = bits;
            }
        }
    }
    // Checking the number against the cap shifted down keeps the final shift from overflowing.
    // With T (shift 40) at most 16 is allowed, so "16T" passes and "17T" gives nullopt.
    if (shift < 0 || *number == 0 || *number > (kLargestImage >> shift)) {
        return std::nullopt;
    }
    return *number << shift;
}

// Accepts "e", "E:" and "E:\" forms, upper-casing the letter. Anything longer, any other second or
// third character, or a non-letter gives 0.
char driveLetterOf(const std::string& target) {
    if (target.empty() || target.size() > 3) {
        return 0;
    }
    const char letter = platform::asciiUpper(target[0]);
    if (letter < 'A' || letter > 'Z') {
        return 0;
    }
    if (target.size() == 1 || (target.size() == 2 && target[1] == ':') ||
        (target.size() == 3 && target[1] == ':' && target[2] == '\\')) {
        return letter;
    }
    return 0;
}

// The letter forms are tried first. Other text counts only if DriveRoot::parse reads it as a
// volume path; any other root it accepts gives nullopt here.
std::optional<platform::DriveRoot> driveRootOf(const std::string& target) {
    if (const char letter = driveLetterOf(target)) {
        return platform::DriveRoot(letter);
    }
    std::optional<platform::DriveRoot> root = platform::DriveRoot::parse(target);
    if (!root || !root->isVolumePath()) {
        return std::nullopt;
    }
    return root;
}

ParseResult parseFormatOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    FormatOptions options;
    bool sawFormatOption = false;
    // The returned result carries the error and no options.
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> inlineValue;
        // Splits at the first '=', so "--label=A=B" gives the label "A=B". Only arguments that
        // start with "--" are split.
        if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
            inlineValue = argument.substr(argument.find('=') + 1);
            argument = argument.substr(0, argument.find('='));
        }
        // Without an inline value it consumes the next argument, whatever it is, so "--label
        // --yes" takes "--yes" as the label.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        // A flag given with a value, such as "--quick=1", returns false, which the caller turns
        // into an error.
        auto flag = [&](bool& field) {
            if (inlineValue) {
                return false;
            }
            field = true;
            return true;
        };
        if (argument == "--list") {
            if (!flag(options.list))
                return fail("--list takes no value");
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--quick") {
            if (!flag(options.quick))
                return fail("--quick takes no value");
            // Options that only matter to a format set sawFormatOption, which the checks after the
            // loop use to refuse them alongside --list, --probe or --power-off.
            sawFormatOption = true;
#ifndef _WIN32
        } else if (argument == "--verify") {
            if (!flag(options.verify))
                return fail("--verify takes no value");
            sawFormatOption = true;
#endif
        } else if (argument == "--yes") {
            if (!flag(options.yes))
                return fail("--yes takes no value");
#ifndef _WIN32
        } else if (argument == "--probe") {
            if (!flag(options.probe))
                return fail("--probe takes no value");
#endif
        } else if (argument == "--power-off") {
            if (!flag(options.powerOff))
                return fail("--power-off takes no value");
        } else if (argument == "--allow-fixed") {
            if (!flag(options.allowFixed))
                return fail("--allow-fixed takes no value");
#ifndef _WIN32
        } else if (argument == "--whole-device") {
            if (!flag(options.wholeStick))
                return fail("--whole-device takes no value");
            sawFormatOption = true;
#endif
        } else if (argument == "--fs") {
            std::optional<std::string> name = value();
            if (!name)
                return fail("--fs needs a file system");
            // The match is against the upper-cased name, so "exfat" selects index 3. A later --fs
            // overrides an earlier one.
            bool known = false;
            for (const FileSystemName& fs : kFileSystems) {
                if (platform::asciiUpperCase(*name) == fs.name) {
                    options.fileSystemIndex = fs.index;
                    known = true;
                }
            }
            if (!known)
                return fail("unknown file system \"" + *name + "\": NTFS, FAT, FAT32 or EXFAT");
            sawFormatOption = true;
        } else if (argument == "--label") {
            std::optional<std::string> label = value();
            if (!label)
                return fail("--label needs a text");
            options.label = *label;
            sawFormatOption = true;
        } else if (argument == "--cluster") {
            std::optional<std::string> text = value();
            // parseSize lets a unit through, so "4K" is 4096. The power-of-two test clears the
            // lowest bit: 4096 & 4095 is 0, while 3072 & 3071 is 2048, which is refused.
            std::optional<std::uint64_t> bytes = text ? parseSize(*text) : std::nullopt;
            // The sizes the format engine passes on; any other it would silently replace
            // with the library's own choice.
            if (!bytes || *bytes < 512 || *bytes > 65536 || (*bytes & (*bytes - 1)) != 0) {
                return fail("--cluster takes 512, 1024, 2048, 4096, 8192, 16384, 32768 or 65536");
            }
            // Fits, since the value is at most 65536.
            options.clusterSize = static_cast<std::int32_t>(*bytes);
            sawFormatOption = true;
        } else if (argument == "--partition-end") {
            std::optional<std::string> text = value();
            std::optional<std::uint64_t> bytes = text ? parseSize(*text) : std::nullopt;
            if (!bytes)
                return fail("--partition-end needs a size such as 24M or 7G");
            options.partitionEndBytes = bytes;
            sawFormatOption = true;
        } else if (argument == "--create") {
            std::optional<std::string> text = value();
            std::optional<std::uint64_t> bytes = text ? parseSize(*text) : std::nullopt;
            if (!bytes)
                return fail("--create needs a size such as 64M or 1G");
            options.createBytes = bytes;
            sawFormatOption = true;
        } else if (argument == "--") {
            // Everything after "--" is a target, even text that starts with a dash.
            options.targets.insert(options.targets.end(), arguments.begin() + i + 1,
                                   arguments.end());
            break;
        } else if (argument.starts_with("-") && argument.size() > 1) {
            return fail("unknown option " + argument);
        } else {
            options.targets.push_back(argument);
        }
    }
    if (!options.targets.empty()) {
        // The later checks use the first target.
        options.target = options.targets.front();
    }
    // Help and version skip every combination check, even without a target.
    if (options.help || options.version) {
        result.options = options;
        return result;
    }
    if (options.list) {
        // --list refuses targets, --yes and --allow-fixed as well as format options.
        if (sawFormatOption || !options.target.empty() || options.yes || options.allowFixed) {
            return fail("--list takes no other options");
        }
    } else if (options.target.empty()) {
        return fail("no TARGET");
    } else if (options.probe && (sawFormatOption || options.powerOff)) {
        return fail("--probe formats nothing and takes no format options");
    } else if (options.probe && options.targets.size() > 1) {
        return fail("--probe takes one TARGET");
    } else if (options.powerOff && (sawFormatOption || options.allowFixed)) {
        return fail("--power-off formats nothing and takes no format options");
    } else if (options.createBytes && options.targets.size() > 1) {
        return fail("--create makes one image file; give it one TARGET");
    } else if (options.createBytes && driveRootOf(options.target)) {
        return fail("--create makes an image file, not a drive");
    } else if (options.partitionEndBytes && !options.wholeStick) {
        return fail("--partition-end goes with --whole-device");
    } else if (options.createBytes && options.wholeStick) {
        return fail("--whole-device is for a stick, not for an image file --create makes");
    }
    result.options = options;
    return result;
}

}  // namespace calvora::tools
