#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_layouts.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::discovery {

// What a whole disk holds, as far as its layout goes.
struct DiskLayoutFacts {
    std::uint64_t diskBytes = 0;
    // A file system on the whole disk ("iso9660", "vfat", ...); empty for none.
    std::string wholeDiskFileSystem;
    // "dos", "gpt", ...; empty when the disk holds no partition table.
    std::string tableType;
    struct Partition {
        std::uint64_t startBytes = 0;
        std::uint64_t sizeBytes = 0;
        std::string fileSystem;  // empty when none is recognisable
    };
    std::vector<Partition> partitions;
};

// Reads the disk's layout: with libblkid where the disk can be read, else (without rights)
// from what the kernel and udev tell of it. None when neither answers.
std::optional<DiskLayoutFacts> readDiskLayout(const std::string& diskPath,
                                              const std::string& sysRoot = "/sys",
                                              const std::string& udevData = "/run/udev/data");

// How the layout differs from one volume filling the medium, in a few words; empty when it
// does not (one volume filling the medium, a file system on the whole disk, or nothing).
std::string oddLayoutOf(const DiskLayoutFacts& facts);

// The whole disk a block device is part of: /dev/sdb for /dev/sdb1, the device itself for a
// disk. Empty for what is not a block device.
std::string wholeDiskOf(const std::string& devicePath, const std::string& sysRoot = "/sys");

// The drive letters' layouts on Linux: only removable disks (loop devices among them) are
// judged, never an image file or a disk of the running system.
class StickLayouts final : public platform::DriveLayouts {
public:
    explicit StickLayouts(VolumeDevices& devices) : m_devices(devices) {}

    std::string oddLayout(char letter) override;

private:
    VolumeDevices& m_devices;
};

}  // namespace calvora::storage::discovery
