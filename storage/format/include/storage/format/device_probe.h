#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/seams/volume_devices.h"

// The probe for fake capacity of one drive (clvra-format --probe), in clvra-format's own process
// as root or in the disk service for a user: it writes, though it puts every block back, so a
// drive is refused as a format would refuse it, before anything is written.
namespace calvora::storage::format {

// Why the drive may not be probed, `name` naming it: the running system's, a fixed drive
// unless allowed, no kind of drive that can be, mounted, or held open by another program (a
// FUSE mount's daemon too: the probe unmounts nothing). None when it may.
std::optional<std::string> probeRefusal(const VolumeDevice& device, const std::string& name,
                                        bool allowFixed);

// The drive opened for the probe alone: a block device exclusively (O_EXCL fails while
// anything has it mounted or claimed) and past the page cache. -1, and why, when it cannot be.
int openForProbe(const VolumeDevice& device, std::string& why);

// The bytes the open device or image file claims; 0 when it cannot be told.
std::uint64_t claimedBytes(int fd);

}  // namespace calvora::storage::format
