#include "clvra_format/probe_command.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "clvra_format/drive_text.h"
#include "clvra_format/format_run.h"
#include "storage/discovery/device_holders.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/format/capacity_probe.h"
#include "storage/format/kernel_partitions.h"
#include "storage/format/run_report.h"

namespace calvora::tools {
namespace {

using storage::VolumeDevice;
using storage::discovery::DriveTable;

int refuse(const std::string& why) {
    std::fprintf(stderr, "clvra-format: %s; nothing was written\n", why.c_str());
    return kExitFailed;
}

// Anything else holding the target open (a FUSE mount's daemon too: the probe unmounts
// nothing), or one of its partitions.
bool heldByOthers(const VolumeDevice& device) {
    storage::discovery::HeldTarget held;
    struct stat status {};
    if (stat(device.path.c_str(), &status) != 0) {
        return false;
    }
    if (device.isImageFile) {
        held.isFile = true;
        held.fileDevice = status.st_dev;
        held.fileInode = status.st_ino;
    } else {
        held.devices.push_back(status.st_rdev);
        for (const storage::format::KernelPartition& partition :
             storage::format::kernelPartitions(device.path)) {
            struct stat part {};
            if (stat(storage::discovery::partitionDevicePath(device.path, partition.number).c_str(),
                     &part) == 0) {
                held.devices.push_back(part.st_rdev);
            }
        }
    }
    return storage::discovery::hasOtherHolder("/proc", held, false);
}

// The device behind the target, with every refusal a format would give for its kind of drive.
std::optional<VolumeDevice> probedDevice(const FormatOptions& options, DriveTable& table,
                                         std::string& why) {
    char letter = driveLetterOf(options.target);
    if (letter == 0) {
        storage::discovery::AttachResult attached = table.attach(options.target);
        if (!attached.ok()) {
            why = options.target + ": " + attached.error;
            return std::nullopt;
        }
        letter = attached.letter;
    }
    std::optional<VolumeDevice> device = table.deviceFor(letter);
    if (!device || device->path.empty()) {
        why = "there is no drive " + driveRoot(letter) + " with a device behind it";
        return std::nullopt;
    }
    const std::string name = options.target + " (" + device->path + ")";
    if (device->isSystem || device->onSystemDisk) {
        why = name + " holds the running system or lies on its disk and is never probed";
    } else if (device->type == platform::DriveTypeCode::Fixed && !options.allowFixed) {
        why = name + " is a fixed drive; pass --allow-fixed to probe it";
    } else if (device->type != platform::DriveTypeCode::Removable &&
               device->type != platform::DriveTypeCode::Fixed) {
        why = name + " is no drive that can be probed";
    } else if (!device->mountPoints.empty()) {
        why = name + " is mounted on " + device->mountPoints.front() + "; unmount it first";
    } else if (heldByOthers(*device)) {
        why = name + " is in use (mounted, or held open by a program); close it first";
    } else if (!device->isImageFile && ::geteuid() != 0) {
        why = name + ": probing a device needs root (sudo clvra-format --probe ...)";
    } else {
        return device;
    }
    return std::nullopt;
}

// Opened for the probe alone: a block device exclusively (O_EXCL fails while anything has it
// mounted or claimed) and past the page cache.
int openForProbe(const VolumeDevice& device, std::string& why) {
    const int flags = O_RDWR | O_CLOEXEC | (device.isImageFile ? 0 : O_DIRECT | O_EXCL);
    const int fd = ::open(device.path.c_str(), flags);
    if (fd < 0) {
        why = device.path + (errno == EBUSY ? " is in use (mounted or held open by a program)"
                                            : std::string(": ") + std::strerror(errno));
        return -1;
    }
    int readOnly = 0;
    if (!device.isImageFile && ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0) {
        why = storage::format::writeProtectedReason(device.path);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint64_t claimedBytes(int fd) {
    std::uint64_t bytes = 0;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        return static_cast<std::uint64_t>(status.st_size);
    }
    return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
}

// The probe puts back what it writes, but a stick pulled during it keeps the tags: asked as a
// format is, without a terminal only with --yes.
bool confirmProbe(const std::string& what) {
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr, "clvra-format: not asking without a terminal; pass --yes to %s\n",
                     what.c_str());
        return false;
    }
    std::fprintf(stderr, "Do not pull the stick before the probe ends.\nShall I %s? [y/N] ",
                 what.c_str());
    std::fflush(stderr);
    std::string answer;
    return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

}  // namespace

int probeTarget(const FormatOptions& options, bool (*interrupted)()) {
    DriveTable table({}, storage::discovery::DriveTableScope::NamedOnly);
    std::string why;
    std::optional<VolumeDevice> device = probedDevice(options, table, why);
    if (!device) {
        return refuse(why);
    }
    storage::format::Descriptor fd(openForProbe(*device, why));
    if (fd.get() < 0) {
        return refuse(why);
    }
    const std::uint64_t claimed = claimedBytes(fd.get());
    const std::string description = "probe " + options.target + " (" + device->path + ", " +
                                    driveTypeName(device->type) + ", " +
                                    sizeText(static_cast<std::int64_t>(claimed)) +
                                    "), putting back every block the probe writes";
    if (!options.yes && !confirmProbe(description)) {
        return refuse("not probed");
    }
    const storage::format::ProbeResult result = storage::format::probeCapacity(
        fd.get(), claimed, true, [interrupted](std::int32_t) { return !interrupted(); });
    for (const std::string& line : storage::format::probeFindingLines(result, true)) {
        std::printf("%s\n", line.c_str());
    }
    if (result.outcome == storage::format::CheckOutcome::Stopped) {
        std::fprintf(stderr, "clvra-format: the probe was stopped\n");
        return kExitFailed;
    }
    if (result.outcome == storage::format::CheckOutcome::Failed) {
        std::fprintf(stderr, "clvra-format: %s\n", result.error.c_str());
        return kExitFailed;
    }
    const bool holdsAll = !result.realCapacity && result.badSamples.empty();
    return holdsAll && (result.restored || !result.wroteAnything) ? kExitFormatted : kExitFailed;
}

}  // namespace calvora::tools
