#pragma once

#include <string>

#include "loop_sticks.h"
#include "storage/discovery/drive_table.h"
#include "test_shell.h"

namespace calvora::storage::testing {
using namespace calvora::platform;
using namespace calvora::storage;
using namespace calvora::storage::discovery;

// The shell helper and the loop-stick fixture live in tests/support, for every test program.
using calvora::testing::LoopSticks;
using calvora::testing::shell;

// The whole content of a file or device.
std::string contentOf(const std::string& path);

// Whether this process's mount table holds a mount on the folder.
bool isMounted(const std::string& folder);

// The drive letter the table gives the device after a fresh scan; 0 when it has none.
char letterOf(storage::discovery::DriveTable& table, const std::string& device);

// The one drive letter, E, a format library is given: the test's own removable device, and
// nothing else; exclusive use of it and of its whole disk is granted.
class OneDrive final : public storage::VolumeDevices {
public:
    explicit OneDrive(std::string path);
    std::optional<storage::VolumeDevice> deviceFor(const platform::DriveRoot& root) override;
    storage::ExclusiveUse releaseForExclusiveUse(const platform::DriveRoot& root) override;
    storage::ExclusiveUse releaseWholeDisk(const platform::DriveRoot& root) override;

private:
    storage::VolumeDevice m_device;
};

}  // namespace calvora::storage::testing
