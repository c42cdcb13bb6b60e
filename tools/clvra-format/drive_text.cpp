/*
 * Turns what is known of a drive into text: its type name, a size in binary units, its root and
 * number, a file-system name by index, and one padded line of the drive list. The list line
 * combines the other helpers and passes label and file system through visibleText before printing
 * them.
 */
#include "clvra_format/drive_text.h"

#include <cstdio>

#include "engine/visible_text.h"

namespace calvora::tools {

using platform::DriveTypeCode;

// Any type outside the five named ones prints as "unknown".
const char* driveTypeName(DriveTypeCode type) {
    switch (type) {
        case DriveTypeCode::Removable:
            return "removable";
        case DriveTypeCode::Fixed:
            return "fixed";
        case DriveTypeCode::Remote:
            return "remote";
        case DriveTypeCode::CdRom:
            return "cdrom";
        case DriveTypeCode::RamDisk:
            return "ramdisk";
        default:
            return "unknown";
    }
}

// Divides by 1024 until the value is under 1024 or the unit is TiB, then prints plain bytes
// without a decimal and larger units with one. For example, 64 << 20 becomes 65536 and then 64,
// giving "64.0 MiB", and 1048575 bytes gives "1024.0 KiB" through rounding.
std::string sizeText(std::int64_t bytes) {
    if (bytes < 0) {
        return "-";
    }
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

// 'E' gives E: followed by one backslash.
std::string driveRoot(char letter) {
    return std::string(1, letter) + ":\\";
}

// 'A' is 1 and 'C' is 3; an upper-case letter is expected.
int driveNumber(char letter) {
    return letter - 'A' + 1;
}

// Indexes follow the kFileSystems table of format_options.cpp; 4 or more gives "?".
const char* fileSystemName(std::uint8_t index) {
    static const char* const kNames[] = {"NTFS", "FAT", "FAT32", "exFAT"};
    return index < 4 ? kNames[index] : "?";
}

std::string driveListLine(const platform::DriveRoot& root, DriveTypeCode type,
                          const std::string& label, const std::string& fileSystem,
                          std::int64_t bytes) {
    // A drive without a letter is named by its root's text, such as a volume path.
    const std::string name = root.letter() != 0 ? std::string{root.letter(), ':'} : root.text();
    // A stick's label may hold anything: one drive, one line, and nothing that drives the
    // terminal.
    const std::string shownLabel = engine::visibleText(label);
    const std::string shownFileSystem = engine::visibleText(fileSystem);
    const auto print = [&](char* line, std::size_t size) {
        return std::snprintf(line, size, "%s  %-9s  %-11s  %-6s  %10s", name.c_str(),
                             driveTypeName(type), shownLabel.empty() ? "-" : shownLabel.c_str(),
                             shownFileSystem.empty() ? "-" : shownFileSystem.c_str(),
                             sizeText(bytes).c_str());
    };
    // Sized to the text: a label or file-system name of any length is printed whole.
    std::string line(static_cast<std::size_t>(print(nullptr, 0)), '\0');
    print(line.data(), line.size() + 1);
    return line;
}

}  // namespace calvora::tools
