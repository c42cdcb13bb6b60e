#pragma once

#include <optional>
#include <string>

#include "storage/protocol/disk_protocol.h"

namespace calvora::storage::protocol {

// The identity of the block device at a path (/dev/sdb1): its name, number and the sequence
// number of its disk, which changes with every new medium. None for anything else.
std::optional<DeviceIdentity> identityOfDevice(const std::string& devicePath,
                                               const std::string& sysRoot = "/sys");

// Whether /dev/<name> is still the device the identity describes.
bool identityHolds(const DeviceIdentity& identity, const std::string& sysRoot = "/sys");

}  // namespace calvora::storage::protocol
