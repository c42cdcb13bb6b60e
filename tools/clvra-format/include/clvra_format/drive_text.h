#pragma once

#include <cstdint>
#include <string>

#include "platform/volumes.h"

namespace calvora::tools {

// How the command line names drive types, sizes, roots and file systems.
const char* driveTypeName(platform::DriveTypeCode type);
// Bytes in binary units with one decimal ("64.0 MiB"); "-" when unknown (negative).
std::string sizeText(std::int64_t bytes);
// "E:\" for 'E'.
std::string driveRoot(char letter);
// The engine's file-system index as the user typed it: NTFS, FAT, FAT32, exFAT.
const char* fileSystemName(std::uint8_t index);

}  // namespace calvora::tools
