#include "storage/discovery/device_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace calvora::storage::discovery {
namespace fs = std::filesystem;
namespace {

bool isProcessFolder(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) != 0; });
}

// The character device FUSE servers talk to the kernel through (10:229).
bool isFuseDevice(const struct stat& node) {
    return S_ISCHR(node.st_mode) && major(node.st_rdev) == 10 && minor(node.st_rdev) == 229;
}

bool holds(const HeldTarget& target, const struct stat& node) {
    if (target.isFile) {
        return S_ISREG(node.st_mode) && node.st_dev == target.fileDevice &&
               node.st_ino == target.fileInode;
    }
    return S_ISBLK(node.st_mode) && std::find(target.devices.begin(), target.devices.end(),
                                              node.st_rdev) != target.devices.end();
}

}  // namespace

bool hasOtherHolder(const std::string& procRoot, const HeldTarget& target, bool skipFuseServers) {
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        if (pid == self || !isProcessFolder(pid)) {
            continue;
        }
        bool holdsTarget = false;
        bool isFuseServer = false;
        std::error_code fdError;
        for (const fs::directory_entry& fd :
             fs::directory_iterator(process.path() / "fd", fdError)) {
            struct stat node {};
            if (::stat(fd.path().c_str(), &node) != 0) {
                continue;
            }
            holdsTarget = holdsTarget || holds(target, node);
            isFuseServer = isFuseServer || isFuseDevice(node);
        }
        if (holdsTarget && !(skipFuseServers && isFuseServer)) {
            return true;
        }
    }
    return false;
}

}  // namespace calvora::storage::discovery
