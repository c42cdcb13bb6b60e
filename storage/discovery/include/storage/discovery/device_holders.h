#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace calvora::storage::discovery {

// What another process may hold open: block devices by number, or one image file.
struct HeldTarget {
    std::vector<dev_t> devices;
    bool isFile = false;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
};

// Whether a process other than this one holds the target open. A FUSE server (a process
// that holds /dev/fuse) is left out when skipFuseServers is set: it is the daemon of a
// mount of the volume, which goes with the unmount.
bool hasOtherHolder(const std::string& procRoot, const HeldTarget& target, bool skipFuseServers);

}  // namespace calvora::storage::discovery
