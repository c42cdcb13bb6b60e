/*
 * Reports whether any process other than this one holds an open descriptor on a target. The target
 * is either an image file or any of a set of block devices. It walks each numeric folder of a
 * proc-style tree and stats every entry of that process's fd folder, stopping at the first process
 * that holds the target. A holder that also has the FUSE device open can be passed over, so the
 * server of a volume's own FUSE mount need not count.
 */
#include "storage/discovery/device_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace calvora::storage::discovery {
namespace {

bool isProcessFolder(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) != 0; });
}

// The character device FUSE servers talk to the kernel through (10:229).
bool isFuseDevice(const struct stat& node) {
    return S_ISCHR(node.st_mode) && major(node.st_rdev) == 10 && minor(node.st_rdev) == 229;
}

// A file target matches by the device and inode of the file, so any path or hard link to it
// counts. A block target matches by device number, so any device node for it counts.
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
    // Every process's descriptors are looked at, some hundred processes of a dozen each: by
    // directory descriptors and names, without a path built or a directory opened twice.
    const std::string self = std::to_string(::getpid());
    DIR* processes = ::opendir(procRoot.c_str());
    if (processes == nullptr) {
        return false;
    }
    bool held = false;
    while (!held) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) {
            break;
        }
        const std::string pid = process->d_name;
        // This process's own descriptors never count.
        if (pid == self || !isProcessFolder(pid)) {
            continue;
        }
        const int fdFolder =
            ::openat(::dirfd(processes), (pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* fds = fdFolder >= 0 ? ::fdopendir(fdFolder) : nullptr;
        if (fds == nullptr) {
            if (fdFolder >= 0) {
                ::close(fdFolder);
            }
            continue;
        }
        bool holdsTarget = false;
        bool isFuseServer = false;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat node {};
            // fstatat follows the fd link (flags 0), so the stat describes the opened file or
            // device itself. A descriptor that has closed meanwhile is skipped.
            if (fd->d_name[0] == '.' || ::fstatat(fdFolder, fd->d_name, &node, 0) != 0) {
                continue;
            }
            // Every descriptor is read even after a match, because the FUSE device may come later
            // in the list.
            holdsTarget = holdsTarget || holds(target, node);
            isFuseServer = isFuseServer || isFuseDevice(node);
        }
        ::closedir(fds);
        // A holder that is a FUSE server is excused only when skipFuseServers is set.
        held = holdsTarget && !(skipFuseServers && isFuseServer);
    }
    ::closedir(processes);
    return held;
}

}  // namespace calvora::storage::discovery
