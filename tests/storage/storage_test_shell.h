#pragma once

#include <string>

namespace calvora::storage::testing {

// Runs a shell command (with the sbin folders on PATH, where mkfs.fat and losetup live); its
// standard output and error together.
std::string shell(const std::string& command);

// The whole content of a file or device.
std::string contentOf(const std::string& path);

}  // namespace calvora::storage::testing
