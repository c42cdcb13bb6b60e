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

// The drive letter the table gives the device after a fresh scan; 0 when it has none.
char letterOf(platform::linux_os::DriveTable& table, const std::string& device);

}  // namespace calvora::storage::testing
