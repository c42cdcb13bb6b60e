#pragma once

#include <string>
#include <vector>

// Whether a stick may be powered off as the desktop's "Safely remove" does: only a disk on a
// USB bus of which nothing is mounted.
namespace calvora::storage::discovery {

// The whole disk a block device belongs to, when it may be powered off; otherwise why not.
struct PowerOffCheck {
    std::string disk;  // "sdb"
    std::string reason;
    bool ok() const { return !disk.empty(); }
};

// A name straight under /dev ("sdb"), never a path.
bool isPlainDeviceName(const std::string& name);

// deviceName is a name under /dev ("sdb1", "sdb"); mountedSources are the mount table's
// sources ("/dev/sdb1"). A partition stands for its disk, and the disk must hang on a USB bus
// with none of its volumes mounted.
PowerOffCheck checkPowerOff(const std::string& deviceName, const std::string& sysRoot,
                            const std::vector<std::string>& mountedSources);

// The mount sources of this system now.
std::vector<std::string> mountedSources();

}  // namespace calvora::storage::discovery
