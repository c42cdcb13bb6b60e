/*
 * Builds the list of volume candidates from the block devices, the mount table, swap and hints.
 * findSystem first walks outward from the system mount points, swap and configured devices,
 * collecting into the scan every device, disk and backing file the running system rests on.
 * blockVolume then turns each device that passes isVolumeDevice into a candidate, keyed and given
 * a volumeId from its key, and uses that scan to mark system devices and to force anything on a
 * system disk to Fixed. Finally, findVolumes adds network mounts and RAM mounts that have no block
 * device, merging mounts that share a key into one candidate with several mount points.
 */
#include "storage/discovery/volume_rules.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <sstream>

#include "storage/discovery/volume_id.h"

namespace calvora::storage::discovery {
namespace {

bool isNetworkFs(const std::string& type) {
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
           type == "fuse.sshfs" || type == "sshfs";
}

bool isRamFs(const std::string& type) {
    return type == "tmpfs" || type == "ramfs";
}

// RAM file systems the system itself keeps for its own use are not drives.
bool isPlumbing(const std::string& mountPoint) {
    for (const char* folder :
         {"/dev", "/proc", "/sys", "/run", "/tmp", "/var/tmp", "/var/run", "/var/lock"}) {
        // The test is isAtOrBelow, so "/run/user/1000" counts as plumbing, while "/mnt/ram" does
        // not.
        if (isAtOrBelow(mountPoint, folder)) {
            return true;
        }
    }
    return false;
}

std::string baseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const BlockDevice* blockOf(const MountEntry& mount, const std::vector<BlockDevice>& blocks) {
    for (const BlockDevice& device : blocks) {
        // An empty devNumber never matches, even against a mount whose devNumber is also empty.
        if (!device.devNumber.empty() && device.devNumber == mount.devNumber) {
            return &device;
        }
    }
    // btrfs and other multi-device file systems show an anonymous device number.
    if (mount.source.rfind("/dev/", 0) == 0) {
        // Matching by base name means "/dev/mapper/vg-root" finds the device only if it is listed
        // by the name "vg-root".
        std::string name = baseName(mount.source);
        for (const BlockDevice& device : blocks) {
            if (device.name == name) {
                return &device;
            }
        }
    }
    return nullptr;
}

const BlockDevice* byName(const std::vector<BlockDevice>& blocks, const std::string& name) {
    for (const BlockDevice& device : blocks) {
        if (device.name == name) {
            return &device;
        }
    }
    return nullptr;
}

// The mount a path lives on: the one with the longest mount point above it.
const MountEntry* mountHolding(const std::string& path, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (isAtOrBelow(path, mount.mountPoint) &&
            (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

// The folders an overlay is made of (lowerdir=/a:/b,upperdir=/c,workdir=/d).
std::vector<std::string> overlayLayers(const std::string& options) {
    std::vector<std::string> layers;
    std::size_t start = 0;
    // The <= makes the last option count even when it is empty; an empty options string ends after
    // one pass and yields no layers.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos) {
            end = options.size();
        }
        std::string option = options.substr(start, end - start);
        for (const char* key : {"lowerdir=", "upperdir=", "workdir="}) {
            std::string prefix = key;
            // Options other than the three keys are ignored, and each key's value is split on ':'.
            if (option.rfind(prefix, 0) == 0) {
                std::string list = option.substr(prefix.size());
                std::size_t from = 0;
                while (from <= list.size()) {
                    std::size_t to = list.find(':', from);
                    if (to == std::string::npos) {
                        to = list.size();
                    }
                    // Empty pieces, as from "lowerdir=/a::/b", are dropped.
                    if (to > from) {
                        layers.push_back(list.substr(from, to - from));
                    }
                    from = to + 1;
                }
            }
        }
        start = end + 1;
    }
    return layers;
}

// Everything the running system rests on: the devices under "/", "/boot", "/usr" and swap,
// followed through overlays, loop backing files and device-mapper slaves (a live system's
// "/" is an overlay of a loop-mounted image on the stick it booted from).
void findSystem(const std::vector<BlockDevice>& blocks, const std::vector<MountEntry>& mounts,
                const std::vector<SwapEntry>& swaps, const SystemHints& hints, VolumeScan& scan) {
    // paths holds folders and files still to be placed on a mount, and devices holds block device
    // names still to be expanded. Configured devices seed the device queue straight away.
    std::deque<std::string> paths;
    std::deque<std::string> devices(hints.configuredDevices.begin(), hints.configuredDevices.end());
    std::set<std::string> seenPaths;
    for (const MountEntry& mount : mounts) {
        if (isSystemMountPoint(mount.mountPoint)) {
            paths.push_back(mount.mountPoint);
        }
    }
    for (const SwapEntry& swap : swaps) {
        // Swap on a block device enters as a device. A swap file enters as a path, and is also
        // marked as a system file so the file itself is protected.
        const BlockDevice* device =
            swap.path.rfind("/dev/", 0) == 0 ? byName(blocks, baseName(swap.path)) : nullptr;
        if (device != nullptr) {
            devices.push_back(device->name);
        } else {
            scan.systemFiles.insert(swap.path);
            paths.push_back(swap.path);
        }
    }
    while (!paths.empty() || !devices.empty()) {
        // Pending paths are all drained before the next device is taken. Any device or path they
        // add is handled later in the same loop.
        if (!paths.empty()) {
            std::string path = paths.front();
            paths.pop_front();
            // seenPaths and scan.systemDevices make each path and device expand only once, so
            // cycles such as a btrfs listing its own members end.
            if (!seenPaths.insert(path).second) {
                continue;
            }
            const MountEntry* mount = mountHolding(path, mounts);
            if (mount == nullptr) {
                continue;
            }
            if (const BlockDevice* device = blockOf(*mount, blocks)) {
                devices.push_back(device->name);
            }
            if (mount->fsType == "zfs") {
                const auto pool =
                    hints.zfsPools.find(mount->source.substr(0, mount->source.find('/')));
                if (pool != hints.zfsPools.end()) {
                    devices.insert(devices.end(), pool->second.begin(), pool->second.end());
                }
            }
            if (mount->fsType == "overlay") {
                // Each overlay layer is followed as a path, so the mounts beneath a layered "/"
                // are found too.
                for (const std::string& layer : overlayLayers(mount->superOptions)) {
                    paths.push_back(layer);
                }
            }
            continue;
        }
        std::string name = devices.front();
        devices.pop_front();
        if (!scan.systemDevices.insert(name).second) {
            continue;
        }
        const BlockDevice* device = byName(blocks, name);
        if (device == nullptr) {
            continue;
        }
        // Recording the whole disk lets blockVolume mark every other partition of it as
        // onSystemDisk.
        scan.systemDisks.insert(device->disk);
        // A multi-device btrfs shows one of its devices in the mount table: all are its.
        for (const std::vector<std::string>& fileSystem : hints.btrfsDevices) {
            if (std::find(fileSystem.begin(), fileSystem.end(), name) != fileSystem.end()) {
                devices.insert(devices.end(), fileSystem.begin(), fileSystem.end());
            }
        }
        if (device->isLoop && !device->backingFile.empty()) {
            scan.systemFiles.insert(device->backingFile);
            // The backing file is both marked and followed, which finds the mount, and so the
            // stick, that holds a loop-mounted image.
            paths.push_back(device->backingFile);
        }
        for (const std::string& slave : device->slaves) {
            devices.push_back(slave);
        }
        // The slaves of a device-mapper volume may sit on a partition; its disk counts too.
        if (device->isPartition) {
            if (const BlockDevice* disk = byName(blocks, device->disk)) {
                for (const std::string& slave : disk->slaves) {
                    devices.push_back(slave);
                }
            }
        }
    }
}

bool isVolumeDevice(const BlockDevice& device) {
    if (device.isPartition) {
        // An extended partition shows as a stub of one or two sectors.
        return device.sizeBytes > 1024;
    }
    if (device.hasPartitions) {
        // A partitioned disk is not a volume itself, only its partitions are.
        return false;
    }
    const std::string& name = device.name;
    if (name.rfind("mmcblk", 0) == 0 &&
        (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos)) {
        return false;
    }
    if (device.isLoop) {
        // Read-only loops (snap packages, live images) cannot be formatted.
        return !device.backingFile.empty() && !device.readOnly && device.sizeBytes > 0;
    }
    if (device.sizeBytes == 0) {
        // An empty card reader or CD drive still has its letter, as on Windows.
        return device.removableFlag || device.isCdRom || device.isFloppy;
    }
    // Any other device with a size is a volume.
    return true;
}

platform::DriveTypeCode typeByBus(const BlockDevice& device) {
    // The order decides mixed cases: a CD drive is CdRom even if it is removable, and a loop
    // device counts as Removable.
    if (device.isCdRom) {
        return platform::DriveTypeCode::CdRom;
    }
    if (device.isRam) {
        return platform::DriveTypeCode::RamDisk;
    }
    if (device.isLoop || device.isFloppy || device.removableFlag || device.bus == "usb" ||
        device.bus == "mmc") {
        return platform::DriveTypeCode::Removable;
    }
    return platform::DriveTypeCode::Fixed;
}

}  // namespace

bool isSystemMountPoint(const std::string& mountPoint) {
    for (const char* system :
         {"/", "/boot", "/boot/efi", "/efi", "/usr", "/home", "/var", "/srv", "/opt"}) {
        // The match is exact, so "/home/user" is not a system mount point, though "/home" is.
        if (mountPoint == system) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> configuredDevices(std::string_view tableText, int deviceField,
                                           const std::string& devRoot) {
    static const std::pair<const char*, const char*> kLinks[] = {
        {"UUID=", "/disk/by-uuid/"},
        {"LABEL=", "/disk/by-label/"},
        {"PARTUUID=", "/disk/by-partuuid/"},
        {"PARTLABEL=", "/disk/by-partlabel/"}};
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < tableText.size()) {
        std::size_t end = tableText.find('\n', start);
        if (end == std::string_view::npos) {
            end = tableText.size();
        }
        std::istringstream line{std::string(tableText.substr(start, end - start))};
        start = end + 1;
        std::vector<std::string> fields;
        // At most four fields are kept; later ones are never needed.
        for (std::string field; line >> field && fields.size() < 4;) {
            fields.push_back(field);
        }
        if (fields.size() <= static_cast<std::size_t>(deviceField) || fields[0].starts_with("#") ||
            (fields.size() == 4 && ("," + fields[3] + ",").find(",noauto,") != std::string::npos)) {
            continue;
        }
        const std::string& named = fields[static_cast<std::size_t>(deviceField)];
        std::string link;
        for (const auto& [prefix, folder] : kLinks) {
            if (named.starts_with(prefix)) {
                // "UUID=abcd" becomes devRoot + "/disk/by-uuid/abcd", a link that canonical
                // resolves below.
                link = devRoot + folder + named.substr(std::string_view(prefix).size());
            }
        }
        if (link.empty() && named.starts_with("/dev/")) {
            // substr(4) keeps the slash: "/dev/sda1" becomes devRoot + "/sda1".
            link = devRoot + named.substr(4);
        }
        std::error_code error;
        const std::filesystem::path device = std::filesystem::canonical(link, error);
        // Entries whose link cannot be resolved, like unknown labels or forms with no prefix, are
        // dropped. The rest give the kernel name, e.g. "dm-0".
        if (!link.empty() && !error) {
            names.push_back(device.filename().string());
        }
    }
    return names;
}

VolumeCandidate blockVolume(const BlockDevice& device, const std::vector<BlockDevice>& blocks,
                            const std::vector<MountEntry>& mounts, const VolumeScan& scan) {
    VolumeCandidate volume;
    // diskSeq and backingFile are part of the key, so a new medium in the same slot, or a loop
    // over another file, gets a different volumeId.
    volume.key = "block:" + device.name + ":" + device.diskSeq + ":" + device.backingFile;
    volume.volumeId = volumeIdOf(volume.key);
    volume.blockName = device.name;
    volume.path = "/dev/" + device.name;
    volume.sizeBytes = device.sizeBytes;
    volume.isFloppy = device.isFloppy;
    volume.type = typeByBus(device);
    bool wholeDisk = !device.isPartition && device.hasPartitions;
    // A partitioned whole disk counts as system when any of its devices does. A partition counts
    // only through its own name.
    volume.isSystem = scan.systemDevices.count(device.name) != 0 ||
                      (wholeDisk && scan.systemDisks.count(device.name) != 0);
    for (const MountEntry& mount : mounts) {
        const BlockDevice* mounted = blockOf(mount, blocks);
        if (mounted != nullptr &&
            (mounted->name == device.name || (wholeDisk && mounted->disk == device.name))) {
            volume.mountPoints.push_back(mount.mountPoint);
        }
    }
    // A stick that holds the running system is never offered, none of its partitions.
    volume.onSystemDisk = volume.isSystem || scan.systemDisks.count(device.disk) != 0;
    if (volume.onSystemDisk) {
        volume.type = platform::DriveTypeCode::Fixed;
    }
    return volume;
}

VolumeScan findVolumes(const std::vector<BlockDevice>& blocks,
                       const std::vector<MountEntry>& mounts, const std::vector<SwapEntry>& swaps,
                       const SystemHints& hints) {
    VolumeScan scan;
    findSystem(blocks, mounts, swaps, hints, scan);
    for (const BlockDevice& device : blocks) {
        if (isVolumeDevice(device)) {
            scan.volumes.push_back(blockVolume(device, blocks, mounts, scan));
        }
    }
    for (const MountEntry& mount : mounts) {
        bool network = isNetworkFs(mount.fsType);
        bool system = isSystemMountPoint(mount.mountPoint);
        if (blockOf(mount, blocks) != nullptr ||
            !(network || (isRamFs(mount.fsType) && (system || !isPlumbing(mount.mountPoint))))) {
            continue;
        }
        // The key leaves out the mount point, so the same file system mounted at two places merges
        // into one candidate.
        std::string key = "mount:" + mount.devNumber + ":" + mount.fsType + ":" + mount.source;
        auto same = std::find_if(scan.volumes.begin(), scan.volumes.end(),
                                 [&](const VolumeCandidate& other) { return other.key == key; });
        if (same != scan.volumes.end()) {
            same->mountPoints.push_back(mount.mountPoint);
            // Once any of the merged mounts is a system mount point, the candidate stays system,
            // on the system disk, and Fixed.
            same->isSystem = same->isSystem || system;
            same->onSystemDisk = same->isSystem;
            if (same->isSystem) {
                same->type = platform::DriveTypeCode::Fixed;
            }
            continue;
        }
        VolumeCandidate volume;
        volume.key = key;
        volume.volumeId = volumeIdOf(key);
        volume.mountPoints.push_back(mount.mountPoint);
        volume.mountFsType = mount.fsType;
        volume.isSystem = system;
        volume.onSystemDisk = system;
        // A system RAM mount is Fixed; otherwise a network mount is Remote and a RAM mount is
        // RamDisk.
        volume.type = system    ? platform::DriveTypeCode::Fixed
                      : network ? platform::DriveTypeCode::Remote
                                : platform::DriveTypeCode::RamDisk;
        scan.volumes.push_back(std::move(volume));
    }
    return scan;
}

}  // namespace calvora::storage::discovery
