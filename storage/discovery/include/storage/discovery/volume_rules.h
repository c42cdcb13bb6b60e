#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/volumes.h"
#include "storage/discovery/block_scan.h"
#include "storage/discovery/mount_table.h"

namespace calvora::storage::discovery {

// A volume as the scan sees it, before it has a letter.
struct VolumeCandidate {
    // Identity of the volume while it is present: a new medium in the same slot is a new
    // volume.
    std::string key;
    // Its volume path root's id (volume_id.h): the same in every drive table of the machine.
    std::string volumeId;
    // Block device name ("sdb1"); empty for an image file or a mount without a device.
    std::string blockName;
    // "/dev/sdb1", an image file, or empty for a network or RAM mount without a device.
    std::string path;
    bool isImageFile = false;
    platform::DriveTypeCode type = platform::DriveTypeCode::Fixed;
    bool isSystem = false;
    // The volume lies on a disk that holds the running system.
    bool onSystemDisk = false;
    bool isFloppy = false;
    std::vector<std::string> mountPoints;
    // File system type from the mount table, for volumes without a device.
    std::string mountFsType;
    std::uint64_t sizeBytes = 0;  // of the block device or image; 0 for mounts
};

// The volumes of the machine, and what holds the running system.
struct VolumeScan {
    std::vector<VolumeCandidate> volumes;
    // Block devices holding "/", "/boot", "/usr" or swap, and everything they rest on.
    std::set<std::string> systemDevices;
    // Disks that hold a system device: none of their volumes may be offered.
    std::set<std::string> systemDisks;
    // Files the running system uses as devices: swap files, loop backing files.
    std::set<std::string> systemFiles;
};

// What else tells which devices are the machine's own, beyond the mount table and swaps.
struct SystemHints {
    // Block devices the machine is configured to use: named in /etc/fstab or /etc/crypttab.
    std::vector<std::string> configuredDevices;
    // The devices of each multi-device btrfs file system (/sys/fs/btrfs/<uuid>/devices): all
    // of one are the system's when one is.
    std::vector<std::vector<std::string>> btrfsDevices;
    // The devices (vdevs) of each ZFS pool, by pool name: a pool whose data set is mounted at a
    // system mount point rests on all of them.
    std::map<std::string, std::vector<std::string>> zfsPools;
};

// Mount points whose volume holds the running system or its data: "/", "/boot", "/boot/efi",
// "/efi", "/usr", "/home", "/var", "/srv", "/opt".
bool isSystemMountPoint(const std::string& mountPoint);

// Turns the OS's answers into volumes with their types. Mount sources that name a device
// ("/dev/mapper/x") should already be resolved to the device node ("/dev/dm-0").
VolumeScan findVolumes(const std::vector<BlockDevice>& blocks,
                       const std::vector<MountEntry>& mounts, const std::vector<SwapEntry>& swaps,
                       const SystemHints& hints = {});

// The devices an fstab or crypttab text names (UUID=, LABEL=, PARTUUID=, PARTLABEL= or a path
// under /dev), resolved through devRoot's links to block device names; entries marked noauto
// (a medium mounted now and then) are left out. deviceField: 0 for fstab, 1 for crypttab.
std::vector<std::string> configuredDevices(std::string_view tableText, int deviceField,
                                           const std::string& devRoot);

// The volume of one block device by the rules (also for a disk with partitions, which the
// scan never lists itself); its mount points include those of its partitions.
VolumeCandidate blockVolume(const BlockDevice& device, const std::vector<BlockDevice>& blocks,
                            const std::vector<MountEntry>& mounts, const VolumeScan& scan);

}  // namespace calvora::storage::discovery
