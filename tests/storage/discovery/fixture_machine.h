#pragma once

#include <filesystem>
#include <string>

#include "storage/discovery/drive_table.h"

namespace calvora::storage {

// Where a drive table looks on a machine made of files (a sysfs tree, mountinfo, swaps, fstab,
// crypttab and device links under one folder), such as those of tests/fixtures/drive_table.
inline discovery::DriveTablePaths pathsFor(const std::filesystem::path& machine) {
    discovery::DriveTablePaths paths;
    paths.sysRoot = (machine / "sys").string();
    paths.mountInfo = (machine / "mountinfo").string();
    paths.swaps = (machine / "swaps").string();
    paths.fstab = (machine / "fstab").string();
    paths.crypttab = (machine / "crypttab").string();
    paths.devRoot = (machine / "dev").string();
    return paths;
}

}  // namespace calvora::storage
