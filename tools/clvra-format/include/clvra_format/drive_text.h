#pragma once

#include <cstdint>
#include <string>

#include "platform/drive_root.h"
#include "platform/volumes.h"

namespace calvora::tools {

// How the command line names drive types, sizes, roots and file systems.
const char* driveTypeName(platform::DriveTypeCode type);
// Bytes in binary units with one decimal ("64.0 MiB"); "-" when unknown (negative).
std::string sizeText(std::int64_t bytes);
// "E:\" for 'E'.
std::string driveRoot(char letter);
// The volume seam's drive number: 1 for A.
int driveNumber(char letter);
// The engine's file-system index as the user typed it: NTFS, FAT, FAT32, exFAT.
const char* fileSystemName(std::uint8_t index);
// A line of --list without its end: letter ("E:"; the volume path for a drive without one),
// type, label, file system, size; "-" for an empty label or file system.
std::string driveListLine(const platform::DriveRoot& root, platform::DriveTypeCode type,
                          const std::string& label, const std::string& fileSystem,
                          std::int64_t bytes);

}  // namespace calvora::tools
