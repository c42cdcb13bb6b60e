#include "clvra_format/letter_drives.h"

#include "clvra_format/drive_text.h"

namespace calvora::tools {

using platform::DriveTypeCode;

int listLetterDrives(platform::Volumes& volumes, platform::CodePages& codePages, std::FILE* out) {
    const std::uint32_t mask = volumes.logicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if ((mask & (1u << (letter - 'A'))) == 0) {
            continue;
        }
        const std::u16string root16 = {static_cast<char16_t>(letter), u':', u'\\'};
        const auto information = volumes.volumeInformation(root16);
        const std::string label =
            information ? codePages.utf16ToAnsi(information->volumeName) : std::string();
        const std::string fileSystem =
            information ? codePages.utf16ToAnsi(information->fileSystemName) : std::string();
        std::fprintf(out, "%s\n",
                     driveListLine(letter, volumes.driveType(driveRoot(letter)), label, fileSystem,
                                   volumes.totalBytes(driveNumber(letter)))
                         .c_str());
    }
    return kExitFormatted;
}

std::optional<std::string> letterRefusal(platform::Volumes& volumes, char letter, char systemLetter,
                                         bool allowFixed) {
    const std::string root = driveRoot(letter);
    if (letter < 'A' || letter > 'Z' || (volumes.logicalDrives() & (1u << (letter - 'A'))) == 0) {
        return "there is no drive " + std::string(1, letter) + ": (see clvra-format --list)";
    }
    if (letter == systemLetter) {
        return root + " holds the running system and is never formatted";
    }
    const DriveTypeCode type = volumes.driveType(root);
    switch (type) {
        case DriveTypeCode::Removable:
        case DriveTypeCode::Remote:
        case DriveTypeCode::RamDisk:
            return std::nullopt;
        case DriveTypeCode::Fixed:
            if (allowFixed) {
                return std::nullopt;
            }
            return root + " is a fixed drive; pass --allow-fixed to format it";
        default:
            return root + " (" + driveTypeName(type) + ") is not a drive that can be formatted";
    }
}

int formatLetterDrive(const FormatOptions& options, const engine::EnginePlatform& platform,
                      char systemLetter, const FormatRunIo& io,
                      const std::function<bool(const std::string&)>& confirm) {
    const char letter = driveLetterOf(options.target);
    if (options.targets.size() > 1 || options.powerOff) {
        std::fprintf(io.err,
                     "clvra-format: several targets and --power-off are for Linux; here one "
                     "drive letter is formatted at a time\n");
        return kExitUsage;
    }
    if (letter == 0 || options.createBytes) {
        std::fprintf(io.err,
                     "clvra-format: the target here is a drive letter (E, E:, E:\\); image files "
                     "and devices are formatted on Linux\n");
        return kExitUsage;
    }
    if (auto refusal = letterRefusal(platform.volumes, letter, systemLetter, options.allowFixed)) {
        std::fprintf(io.err, "clvra-format: %s\n", refusal->c_str());
        return kExitFailed;
    }
    const std::string root = driveRoot(letter);
    const std::string description = root + " (" + driveTypeName(platform.volumes.driveType(root)) +
                                    ", " +
                                    sizeText(platform.volumes.totalBytes(driveNumber(letter))) +
                                    ") as " + fileSystemName(options.fileSystemIndex);
    if (!options.yes && !confirm(description)) {
        std::fputs("clvra-format: not formatted\n", io.err);
        return kExitFailed;
    }
    return runFormat(platform, root, options, options.label, io);
}

}  // namespace calvora::tools
