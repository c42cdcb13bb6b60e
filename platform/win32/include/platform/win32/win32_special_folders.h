/*
 * Resolves a shell special folder, given by its CSIDL number, to a path; these paths use
 * backslashes.
 */
#pragma once

#include "platform/special_folders.h"

namespace calvora::platform::win32 {

// SHGetSpecialFolderLocation and SHGetPathFromIDListA.
class Win32SpecialFolders final : public SpecialFolders {
public:
    std::string folderPath(int csidl) override;
    char pathDelimiter() const override { return '\\'; }
};

}  // namespace calvora::platform::win32
