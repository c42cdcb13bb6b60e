/*
 * Decides whether a drive may be probed, then opens it and measures it. probeRefusal checks the
 * device's system flags, type and mounts, then asks whether another process holds it or one of its
 * partitions. openForProbe opens the device read-write, exclusively for a block device.
 * claimedBytes reports the size of what that descriptor refers to.
 */
#include "storage/format/device_probe.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/discovery/device_holders.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/format/kernel_partitions.h"
#include "storage/format/run_report.h"

namespace calvora::storage::format {
namespace {

// Anything else holding the target open, or one of its partitions.
bool heldByOthers(const VolumeDevice& device) {
    discovery::HeldTarget held;
    struct stat status {};
    // A path that cannot be stat'ed counts as not held.
    if (stat(device.path.c_str(), &status) != 0) {
        return false;
    }
    // An image file is identified by its filesystem device and inode. A block device is identified
    // by its device number plus that of each partition node that stats, so a busy partition makes
    // the whole disk count as held.
    if (device.isImageFile) {
        held.isFile = true;
        held.fileDevice = status.st_dev;
        held.fileInode = status.st_ino;
    } else {
        held.devices.push_back(status.st_rdev);
        for (const KernelPartition& partition : kernelPartitions(device.path)) {
            struct stat part {};
            if (stat(discovery::partitionDevicePath(device.path, partition.number).c_str(),
                     &part) == 0) {
                held.devices.push_back(part.st_rdev);
            }
        }
    }
    return discovery::hasOtherHolder("/proc", held, false);
}

}  // namespace

std::optional<std::string> probeRefusal(const VolumeDevice& device, const std::string& name,
                                        bool allowFixed) {
    // The first failing check names the reason. The system check comes first, so --allow-fixed
    // never lets the system disk through. nullopt means the probe may go ahead.
    if (device.isSystem || device.onSystemDisk) {
        return name + " holds the running system or lies on its disk and is never probed";
    }
    if (device.type == platform::DriveTypeCode::Fixed && !allowFixed) {
        return name + " is a fixed drive; pass --allow-fixed to probe it";
    }
    if (device.type != platform::DriveTypeCode::Removable &&
        device.type != platform::DriveTypeCode::Fixed) {
        return name + " is no drive that can be probed";
    }
    if (!device.mountPoints.empty()) {
        return name + " is mounted on " + device.mountPoints.front() + "; unmount it first";
    }
    if (heldByOthers(device)) {
        return name + " is in use (mounted, or held open by a program); close it first";
    }
    return std::nullopt;
}

int openForProbe(const VolumeDevice& device, std::string& why) {
    // A block device gets O_EXCL, so the kernel answers EBUSY while it is mounted or claimed, and
    // the message below reports that case.
    const int flags = O_RDWR | O_CLOEXEC | (device.isImageFile ? 0 : O_DIRECT | O_EXCL);
    const int fd = ::open(device.path.c_str(), flags);
    if (fd < 0) {
        why = device.path + (errno == EBUSY ? " is in use (mounted or held open by a program)"
                                            : std::string(": ") + std::strerror(errno));
        return -1;
    }
    int readOnly = 0;
    // A block device the kernel marks read-only is refused after opening and its descriptor is
    // closed. Every failure returns -1 with why set.
    if (!device.isImageFile && ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0) {
        why = writeProtectedReason(device.path);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint64_t claimedBytes(int fd) {
    std::uint64_t bytes = 0;
    struct stat status {};
    // Regular files report their length through fstat, and anything else is asked for its
    // block-device size. 0 means neither answer came.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        return static_cast<std::uint64_t>(status.st_size);
    }
    return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
}

}  // namespace calvora::storage::format
