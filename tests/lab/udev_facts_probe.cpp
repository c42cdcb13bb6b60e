// What a user sees of the lab guest's sticks in the drive box, told by udev, and the layout
// marks with the number of times a medium was opened for them, one fact a line:
//   drive E: /dev/sda unreadable   each drive's device, and whether this process may open it
//   entry E: DATA (E:) 67 MB       the text of each entry of the main window's drive box
//   mark F: 2 partitions           each offered drive's layout mark, asked three times
//   medium reads 0                 how often the marks opened a medium
#include <unistd.h>

#include <cstdio>
#include <string>

#include "drives/drive_list.h"
#include "drives/drive_text.h"
#include "drives/drive_types.h"
#include "platform/linux/linux_drive_shell.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/drive_table.h"

int main() {
    using namespace calvora;
    storage::discovery::DriveTable table;
    platform::linux_os::LinuxDriveShell shell(table);
    drives::DriveList list(table);
    list.setViewDrivesType(drives::kFormattableDrivesType);
    for (const auto& drive : table.drives()) {
        std::printf("drive %c: %s %s\n", drive.letter, drive.path.c_str(),
                    ::access(drive.path.c_str(), R_OK) == 0 ? "readable" : "unreadable");
    }
    for (char letter : list.entries()) {
        const std::u16string text = drives::composeDriveText(letter, {}, table, shell);
        std::printf("entry %c: %s\n", letter, std::string(text.begin(), text.end()).c_str());
    }
    int reads = 0;
    storage::discovery::StickLayouts layouts(table, nullptr, [&reads](const std::string& disk) {
        ++reads;
        return storage::discovery::readMediumLayout(disk);
    });
    for (int refresh = 0; refresh < 3; ++refresh) {
        for (char letter : list.entries()) {
            const std::string mark = layouts.oddLayout(letter);
            if (refresh == 0) {
                std::printf("mark %c: %s\n", letter, mark.c_str());
            }
        }
    }
    std::printf("medium reads %d\n", reads);
    return 0;
}
