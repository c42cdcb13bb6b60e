#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_layouts.h"
#include "storage/discovery/block_scan.h"
#include "storage/seams/udev_database.h"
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

// What tells one medium in a disk's slot from another, as sysfs has it: a new medium, a new
// partition table, or any write to the disk since (a format that kept the table's shape)
// changes it.
std::string mediumIdentity(const BlockDevice& disk, const std::vector<BlockDevice>& blocks,
                           const std::string& sysRoot);

// Reads the disk's layout: with libblkid where the disk can be read, else (without rights)
// from what the kernel and udev (none: libudev's database) tell of it. None when neither
// answers.
std::optional<DiskLayoutFacts> readDiskLayout(const std::string& diskPath,
                                              const std::string& sysRoot = "/sys",
                                              UdevDatabase* udev = nullptr);

// Reads the disk's layout from the medium itself (libblkid). None when it cannot be opened.
std::optional<DiskLayoutFacts> readMediumLayout(const std::string& diskPath);

// How the layout differs from one volume filling the medium, in a few words; empty when it
// does not (one volume filling the medium, a file system on the whole disk, or nothing).
std::string oddLayoutOf(const DiskLayoutFacts& facts);

// The whole disk a block device is part of: /dev/sdb for /dev/sdb1, the device itself for a
// disk. Empty for what is not a block device.
std::string wholeDiskOf(const std::string& devicePath, const std::string& sysRoot = "/sys");

// The drive letters' layouts on Linux: only removable disks (loop devices among them) are
// judged, never an image file or a disk of the running system. Asked at every refresh of the
// drive list, it never opens a medium that udev has read: the partitions come from sysfs and
// the table and file systems from the udev database. Where no udevd runs, each medium is read
// once, not at every refresh: again only for another medium, another partition table, or after
// a write to the disk.
class StickLayouts final : public platform::DriveLayouts {
public:
    using MediumReader = std::function<std::optional<DiskLayoutFacts>(const std::string& diskPath)>;
    // The block devices as sysfs tells them.
    using BlockSource = std::function<std::vector<BlockDevice>()>;

    // udev: none for libudev's database; readMedium: none for readMediumLayout; blocks: none
    // for a scan of sysRoot at each question (a listing hands its drive table's one scan).
    explicit StickLayouts(VolumeDevices& devices, std::shared_ptr<UdevDatabase> udev = nullptr,
                          MediumReader readMedium = {}, std::string sysRoot = "/sys",
                          BlockSource blocks = {});

    std::string oddLayout(char letter) override;
    // The same for any root: a drive without a letter is named by its volume path.
    std::string oddLayoutAt(const platform::DriveRoot& root);

private:
    struct MediumRead {
        bool done = false;
        std::string identity;  // of the medium that was read
        std::optional<DiskLayoutFacts> facts;
    };

    VolumeDevices& m_devices;
    std::shared_ptr<UdevDatabase> m_udev;
    MediumReader m_readMedium;
    std::string m_sysRoot;
    BlockSource m_blocks;
    // By the disk's name.
    std::map<std::string, MediumRead> m_mediumReads;
};

}  // namespace calvora::storage::discovery
