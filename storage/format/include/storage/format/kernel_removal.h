#pragma once

#include <string>

#include "platform/drive_power.h"

namespace calvora::storage::format {

// Flushes the disk and has the kernel remove it: 1 written to <sysRoot>/block/<disk>/device/
// delete. Needs root. devRoot is where the disk's device node is ("/dev").
platform::PowerOffResult removeDiskByKernel(const std::string& disk, const std::string& sysRoot,
                                            const std::string& devRoot = "/dev");

}  // namespace calvora::storage::format
