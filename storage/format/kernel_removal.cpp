/*
 * Powers a disk off through the kernel: it flushes the disk's node, then writes "1" to the sysfs
 * delete file of its device, and answers success or a reason. The flush comes first, so nothing
 * the cache holds is lost with the power.
 */
#include "storage/format/kernel_removal.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/discovery/power_off_check.h"

namespace calvora::storage::format {

namespace {

std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

platform::PowerOffResult removeDiskByKernel(const std::string& disk, const std::string& sysRoot,
                                            const std::string& devRoot) {
    // The name is joined into /dev and sysfs paths below, so a name isPlainDeviceName rejects is
    // refused first.
    if (!discovery::isPlainDeviceName(disk)) {
        return {false, disk + " is not a device name"};
    }
    // What the disk's cache still holds goes to the stick before it loses power.
    const std::string node = devRoot + "/" + disk;
    const int device = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (device < 0) {
        return {false, "cannot open " + node + ": " + errorText()};
    }
    // The errno text is taken now, before the ioctl and close can change errno.
    const bool flushed = ::fsync(device) == 0;
    const std::string flushError = flushed ? "" : errorText();
    ::ioctl(device, BLKFLSBUF, 0);  // fails harmlessly on a file standing in for a disk
    ::close(device);
    if (!flushed) {
        return {false, "cannot flush " + node + ": " + flushError};
    }
    // Writing to this attribute makes the kernel remove the disk's device.
    const std::string deletePath = sysRoot + "/block/" + disk + "/device/delete";
    const int removal = ::open(deletePath.c_str(), O_WRONLY | O_CLOEXEC);
    // EACCES and EPERM get a reason that says root is needed; any other errno a plain one.
    if (removal < 0) {
        return {false, (errno == EACCES || errno == EPERM ? "powering it off needs root: "
                                                          : "cannot power it off: ") +
                           deletePath + ": " + errorText()};
    }
    // Anything but the single byte written counts as a failure.
    const bool written = ::write(removal, "1", 1) == 1;
    const std::string writeError = written ? "" : errorText();
    ::close(removal);
    if (!written) {
        return {false, "cannot power it off: " + writeError};
    }
    return {true, ""};
}

}  // namespace calvora::storage::format
