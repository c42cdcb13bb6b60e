#pragma once

#include <string>

#include "loop_sticks.h"
#include "storage/drive_table.h"
#include "test_shell.h"

namespace calvora::storage::testing {

// The shell helper and the loop-stick fixture live in tests/support, for every test program.
using calvora::testing::LoopSticks;
using calvora::testing::shell;

// The whole content of a file or device.
std::string contentOf(const std::string& path);

// Whether this process's mount table holds a mount on the folder.
bool isMounted(const std::string& folder);

// The drive letter the table gives the device after a fresh scan; 0 when it has none.
char letterOf(platform::linux_os::DriveTable& table, const std::string& device);

// The one drive letter, E, a format library is given: the test's own removable device, and
// nothing else; exclusive use of it and of its whole disk is granted.
class OneDrive final : public platform::linux_os::VolumeDevices {
public:
    explicit OneDrive(std::string path);
    std::optional<platform::linux_os::VolumeDevice> deviceFor(char letter) override;
    platform::linux_os::ExclusiveUse releaseForExclusiveUse(char letter) override;
    platform::linux_os::ExclusiveUse releaseWholeDisk(char letter) override;

private:
    platform::linux_os::VolumeDevice m_device;
};

}  // namespace calvora::storage::testing
