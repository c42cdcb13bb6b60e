#pragma once

#include <unistd.h>

#include <cstdlib>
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

// The fixture machine "desktop": H is /dev/sda1 (8:1) on the USB disk sda (8:0), mounted at a
// folder that does not exist here; I is the USB disk /dev/sdb (8:16), 3907029168 sectors, with
// no partitions. Neither device node exists on this machine, so neither can be read, as for a
// user without rights.
inline std::filesystem::path desktopMachine() {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tests" / "fixtures" / "drive_table" /
           "desktop";
}

// A fresh copy of the desktop machine under the temporary folder, named for the test, whose
// sysfs a test may change (another medium, a write to a disk); the test removes it.
inline std::filesystem::path copyOfDesktopMachine(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path machine = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(machine);
    fs::copy(desktopMachine(), machine,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return machine;
}

}  // namespace calvora::storage
