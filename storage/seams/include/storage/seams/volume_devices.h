#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_root.h"
#include "platform/volumes.h"

namespace calvora::storage {

// What stands behind a drive root on Linux.
struct VolumeDevice {
    // 0 for a volume that found no free letter: it is reached by its volume path alone.
    char letter = 0;
    // A block device (/dev/sdb1, /dev/loop0, /dev/mmcblk0p1) or a plain image file; empty for
    // a network or RAM file system that has no device (nfs, cifs, sshfs, tmpfs).
    std::string path;
    bool isImageFile = false;
    platform::DriveTypeCode type = platform::DriveTypeCode::Unknown;
    // Where the volume is mounted now (empty when it is not).
    std::vector<std::string> mountPoints;
    // Holds "/", "/boot", "/usr" or swap: never formatted, whatever its bus.
    bool isSystem = false;
    // Stays the same while the medium stays in: a new medium in the same slot gets a new one.
    std::string key;
    std::uint64_t sizeBytes = 0;  // of the device or image; 0 for mounts without a device
    // On a disk that holds the running system (the volume itself, or another partition of
    // that disk does): never formatted either.
    bool onSystemDisk = false;
    // The id of its volume path root "\\?\Volume{id}\", which every volume has.
    std::string volumeId;

    // Its letter's root when it has one, else its volume path.
    platform::DriveRoot root() const {
        return letter != 0
                   ? platform::DriveRoot(letter)
                   : platform::DriveRoot::ofVolume(volumeId).value_or(platform::DriveRoot());
    }
};

// The answer to a request for exclusive use of a volume.
enum class ExclusiveUse {
    Granted,
    // Open files on its mount, or another program holds the device or image open.
    InUse,
    // This process may not write the device, or may not unmount it.
    NoPermission,
    // The medium itself refuses writes (a write-protect switch, a read-only device).
    ReadOnly,
    // No such drive, or one that is never formatted.
    Refused,
};

// The devices behind drive roots (a letter's, or a volume path), as the drive table knows them.
// The format library reaches a device only through this, so it can never touch a volume that
// is not in the table.
class VolumeDevices {
public:
    virtual ~VolumeDevices() = default;

    virtual std::optional<VolumeDevice> deviceFor(const platform::DriveRoot& root) = 0;
    // Makes the volume ready for exclusive use, as Windows dismounts a volume it locks:
    // unmounts it when it is mounted and nothing holds it open. Who holds it is found before
    // anything is released, so a refused volume stays mounted as it was.
    virtual ExclusiveUse releaseForExclusiveUse(const platform::DriveRoot& root) = 0;
    // The same for the whole disk the volume lies on: each of its partitions, and the disk
    // itself. Who holds any of them is found before anything is released. Refused where no
    // disk stands behind the root.
    virtual ExclusiveUse releaseWholeDisk(const platform::DriveRoot& /*root*/) {
        return ExclusiveUse::Refused;
    }
    // The volume at devicePath (a stick's new partition) takes the root: a letter also from a
    // volume that appeared while the old one was gone (which gets the partition's letter
    // instead), a volume path as a second name of the new volume. The drive that was given back
    // whole stays the drive the user chose.
    virtual void giveRootTo(const platform::DriveRoot& /*root*/,
                            const std::string& /*devicePath*/) {}
};

}  // namespace calvora::storage
