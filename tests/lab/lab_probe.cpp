// What Calvora's Linux layer sees of the lab guest's drives, one fact a line, for the lab's
// tests to compare:
//   drive E: removable /dev/sda    every drive of the drive table, with its type and device
//   offered E: F:                  the letters the main window's drive box lists
//   usb 46F4:0001 CALVORA|LAB STICK  each USB device with storage: ids, SCSI vendor|model
#include <cstdio>

#include "clvra_format/drive_text.h"
#include "drives/drive_list.h"
#include "drives/drive_types.h"
#include "platform/linux/sysfs_usb_registry.h"
#include "storage/discovery/drive_table.h"

int main() {
    using namespace calvora;
    storage::discovery::DriveTable table;
    table.refresh();
    for (const auto& drive : table.drives()) {
        std::printf("drive %c: %s %s\n", drive.letter, tools::driveTypeName(drive.type),
                    drive.path.c_str());
    }
    drives::DriveList list(table);
    list.setViewDrivesType(drives::kFormattableDrivesType);
    std::printf("offered");
    for (char letter : list.entries()) {
        std::printf(" %c:", letter);
    }
    std::printf("\n");
    platform::linux_os::SysfsUsbRegistry registry;
    for (const auto& device : registry.scanDevices()) {
        for (const auto& unit : device.storage) {
            std::printf("usb %04X:%04X %s|%s\n", device.vendor, device.product, unit.vendor.c_str(),
                        unit.model.c_str());
        }
    }
    return 0;
}
