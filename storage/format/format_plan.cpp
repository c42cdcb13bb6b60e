/*
 * Answers each planning question by looking up the FileSystem descriptor of a family and using its
 * name, tool, package, label rule, plan function and tool options. chooseFileSystem turns a
 * requested name into a family whose mkfs tool exists and whose label passes checkLabel.
 * planFormat then checks the label again, after FAT capitalisation, and lets the family's plan
 * function weigh the volume. mkfsArguments turns the accepted plan into the tool's argument list;
 * the kind in a plan maps back to its family, so both ends reach the same descriptor.
 */
#include "storage/format/format_plan.h"

#include "file_system.h"
#include "platform/linux/text_encoding.h"
#include "platform/volume_label_rules.h"
#include "storage/format/fat_label.h"
#include "storage/format/format_tool_run.h"

// The plan's questions, each handed to the file system asked for.
namespace calvora::storage::format {
namespace {

// Fat32 and any value outside the listed cases reach the FAT32 descriptor after the switch.
const FileSystem& fileSystemOf(FileSystemFamily family) {
    switch (family) {
        case FileSystemFamily::Fat:
            return fatFileSystem();
        case FileSystemFamily::ExFat:
            return exFatFileSystem();
        case FileSystemFamily::Ntfs:
            return ntfsFileSystem();
        case FileSystemFamily::Fat32:
            break;
    }
    return fat32FileSystem();
}

PlanRefusal badLabel(std::string reason) {
    return PlanRefusal{fmifs_code::kBadLabel, reason};
}

}  // namespace

// Matches exactly and case-sensitively, so "fat32" or "Ntfs" gives nullopt and chooseFileSystem
// refuses it.
std::optional<FileSystemFamily> familyOf(std::u16string_view fileSystemName) {
    if (fileSystemName == u"FAT")
        return FileSystemFamily::Fat;
    if (fileSystemName == u"FAT32")
        return FileSystemFamily::Fat32;
    if (fileSystemName == u"EXFAT")
        return FileSystemFamily::ExFat;
    if (fileSystemName == u"NTFS")
        return FileSystemFamily::Ntfs;
    return std::nullopt;
}

// FAT12 and FAT16 both belong to the FAT family; FAT32 and any unlisted kind fall to FAT32 after
// the switch.
FileSystemFamily familyOf(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat12:
        case FileSystemKind::Fat16:
            return FileSystemFamily::Fat;
        case FileSystemKind::Fat32:
            break;
        case FileSystemKind::ExFat:
            return FileSystemFamily::ExFat;
        case FileSystemKind::Ntfs:
            return FileSystemFamily::Ntfs;
    }
    return FileSystemFamily::Fat32;
}

std::string displayName(FileSystemFamily family) {
    return fileSystemOf(family).name;
}

std::string displayName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat12:
            return "FAT12";
        case FileSystemKind::Fat16:
            return "FAT16";
        case FileSystemKind::Fat32:
            return "FAT32";
        case FileSystemKind::ExFat:
            return "exFAT";
        case FileSystemKind::Ntfs:
            return "NTFS";
    }
    // Reached only by a value outside the listed kinds.
    return "";
}

std::string toolOf(FileSystemFamily family) {
    return fileSystemOf(family).tool;
}

std::string packageOf(FileSystemFamily family) {
    return fileSystemOf(family).package;
}

// Checks in a fixed order and returns the first refusal: an unknown name, then a tool missing from
// toolDirectories, then a label the family cannot hold. The first two use kFsNotSupported; the
// label's refusal comes from checkLabel.
std::variant<FileSystemChoice, PlanRefusal> chooseFileSystem(
    std::u16string_view fileSystemName, std::u16string_view label,
    const std::vector<std::string>& toolDirectories, const std::string& oemCodePage) {
    const std::optional<FileSystemFamily> family = familyOf(fileSystemName);
    if (!family) {
        return PlanRefusal{fmifs_code::kFsNotSupported,
                           "The file system \"" + platform::linux_os::utf16ToUtf8(fileSystemName) +
                               "\" cannot be written: choose FAT, FAT32, EXFAT or NTFS."};
    }
    FileSystemChoice choice{*family, findTool(toolOf(*family), toolDirectories)};
    if (choice.tool.empty()) {
        return PlanRefusal{fmifs_code::kFsNotSupported,
                           toolOf(*family) + " was not found: install the package " +
                               packageOf(*family) + " to write " + displayName(*family) + "."};
    }
    if (std::optional<PlanRefusal> refusal = checkLabel(*family, label, oemCodePage)) {
        return *refusal;
    }
    return choice;
}

// Returns nullopt when the label is acceptable. OEM-page families convert first, so a character
// outside the code page is refused before any length rule, and the byte count of the converted
// text is what volumeLabelRuleBreak weighs.
std::optional<PlanRefusal> checkLabel(FileSystemFamily family, std::u16string_view label,
                                      const std::string& oemCodePage) {
    const std::string utf8 = platform::linux_os::utf16ToUtf8(label);
    const std::string quoted = "\"" + utf8 + "\"";
    // A FAT label is stored in the OEM code page: what it cannot hold is refused first, and
    // its length is counted in those bytes.
    std::optional<std::size_t> storedLength;
    if (fileSystemOf(family).labelInOemCodePage) {
        std::optional<std::string> oem =
            platform::linux_os::convertExactly(utf8, "UTF-8", oemCodePage);
        if (!oem) {
            return badLabel("The label " + quoted + " holds characters that " +
                            displayName(family) + " cannot store in code page " + oemCodePage +
                            ".");
        }
        storedLength = oem->size();
    }
    // Widens each byte of the descriptor's name to one UTF-16 unit, which keeps an ASCII name
    // unchanged.
    std::u16string name;
    for (char c : std::string_view(fileSystemOf(family).name)) {
        name.push_back(static_cast<char16_t>(c));
    }
    std::optional<platform::VolumeLabelRuleBreak> broken =
        platform::volumeLabelRuleBreak(name, label, storedLength);
    if (!broken) {
        return std::nullopt;
    }
    switch (broken->kind) {
        case platform::VolumeLabelRuleBreak::Kind::ControlCharacter:
            return badLabel("The label " + quoted + " holds a control character.");
        case platform::VolumeLabelRuleBreak::Kind::ForbiddenCharacter:
            return badLabel(displayName(family) + " labels cannot hold the character '" +
                            platform::linux_os::utf16ToUtf8(std::u16string(1, broken->character)) +
                            "'.");
        // A TooLong break leaves the switch and is reported with the limit and the length
        // volumeLabelRuleBreak measured.
        case platform::VolumeLabelRuleBreak::Kind::TooLong:
            break;
    }
    return badLabel(displayName(family) + " labels hold at most " + std::to_string(broken->limit) +
                    " characters; " + quoted + " has " + std::to_string(broken->length) + ".");
}

// Works on a copy so the caller's label stays as typed; FAT labels are capitalised before
// checkLabel, so the check, the plan's UTF-8 label and the OEM bytes all see the same text. A
// label refusal stops before the plan function runs.
PlanResult planFormat(const PlanRequest& original, const VolumeGeometry& volume,
                      const std::string& oemCodePage) {
    const FileSystem& fileSystem = fileSystemOf(original.family);
    PlanRequest request = original;
    if (fileSystem.labelInOemCodePage) {
        request.label = fatLabelCapitals(request.label);
    }
    if (auto refusal = checkLabel(request.family, request.label, oemCodePage)) {
        PlanResult result;
        result.refusal = *refusal;
        return result;
    }
    PlanResult result = fileSystem.plan(request, volume);
    if (result.plan && fileSystem.labelInOemCodePage) {
        // checkLabel has made sure the code page holds every character.
        result.plan->labelOem =
            platform::linux_os::convertExactly(result.plan->labelUtf8, "UTF-8", oemCodePage)
                .value_or("");
    }
    return result;
}

// Builds the argument vector in the order the tool reads it: tool path, family options, target
// path, then the size when the target has a byte count and the family has a size function. For
// NTFS on a 1 GiB volume with 512-byte sectors the last argument is "2097152".
std::vector<std::string> mkfsArguments(const FormatPlan& plan, const std::string& toolPath,
                                       const MkfsTarget& target, const std::string& oemCodePage) {
    const FileSystem& fileSystem = fileSystemOf(familyOf(plan.kind));
    std::vector<std::string> arguments{toolPath};
    std::vector<std::string> options = fileSystem.toolOptions(plan, target, oemCodePage);
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(target.path);
    if (target.volumeBytes != 0 && fileSystem.volumeSize != nullptr) {
        arguments.push_back(fileSystem.volumeSize(plan, target.volumeBytes));
    }
    return arguments;
}

// Tells whether mkfsArguments would add a size argument for this kind, given a non-zero volume
// byte count.
bool toolTakesAVolumeSize(FileSystemKind kind) {
    return fileSystemOf(familyOf(kind)).volumeSize != nullptr;
}

}  // namespace calvora::storage::format
