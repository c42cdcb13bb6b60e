/*
 * Works out a disk's partition layout and names the layouts treated as odd for a removable stick.
 * When the disk can be opened, the facts come from libblkid reading the medium. Otherwise they
 * come from the kernel's sysfs partitions plus udev's records. oddLayoutOf turns the facts into a
 * short description, empty for a plain layout. StickLayouts maps a drive root to its disk, asks
 * udev first, and otherwise reads the medium, caching that read per disk until the medium's
 * identity changes.
 */
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/volume_probe.h"

#include <blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "storage/discovery/block_scan.h"
#include "storage/discovery/libudev_database.h"
#include "storage/discovery/partition_table_probe.h"

namespace calvora::storage::discovery {
namespace fs = std::filesystem;
namespace {

// Partitions that leave more than this share of the medium unused make a layout odd.
constexpr std::uint64_t kCoveredPercent = 90;

struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<blkid_struct_probe, ProbeDeleter>;

// Owns one descriptor and closes it on destruction. A negative value from a failed open is never
// closed. Copying is deleted so the descriptor is closed once only.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The file system libblkid finds in [offset, offset + size) of the open disk (size 0: to the
// end); empty for none, or for two that contradict each other.
std::string fileSystemAt(int fd, std::uint64_t offset, std::uint64_t size) {
    Probe probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd, static_cast<blkid_loff_t>(offset),
                                         static_cast<blkid_loff_t>(size)) != 0) {
        return {};
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE);
    // With partition probing off, TYPE reports only a file system superblock in this range, never
    // a partition table.
    blkid_probe_enable_partitions(probe.get(), 0);
    const char* type = nullptr;
    if (blkid_do_safeprobe(probe.get()) != 0 ||
        blkid_probe_lookup_value(probe.get(), "TYPE", &type, nullptr) != 0 || type == nullptr) {
        return {};
    }
    return type;
}

std::optional<DiskLayoutFacts> readWithBlkid(const std::string& diskPath) {
    // If the open fails (for example, no permission) or the size ioctl fails, the result is
    // nullopt, and readDiskLayout then falls back to sysfs and udev.
    Descriptor fd(::open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    DiskLayoutFacts facts;
    if (fd.get() < 0 || ioctl(fd.get(), BLKGETSIZE64, &facts.diskBytes) != 0) {
        return std::nullopt;
    }
    // The whole disk is probed from offset 0 to its end. Each partition the table probe lists is
    // then probed over its own range.
    facts.wholeDiskFileSystem = fileSystemAt(fd.get(), 0, 0);
    if (std::optional<ProbedPartitionTable> table = probePartitionTable(diskPath)) {
        facts.tableType = table->type;
        for (const ProbedPartition& partition : table->partitions) {
            facts.partitions.push_back(
                {partition.startBytes, partition.sizeBytes,
                 fileSystemAt(fd.get(), partition.startBytes, partition.sizeBytes)});
        }
    }
    return facts;
}

// Only the first line is read, and a missing file gives empty text.
std::string readLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Non-digit characters are skipped rather than rejected, and an absent file gives 0. The start is
// in 512-byte sectors, so a start of 2048 gives 1048576 bytes.
std::uint64_t startBytesOf(const BlockDevice& partition, const std::string& sysRoot) {
    std::uint64_t start = 0;
    for (char c : readLine(fs::path(sysRoot) / "class" / "block" / partition.name / "start")) {
        start = c >= '0' && c <= '9' ? start * 10 + static_cast<std::uint64_t>(c - '0') : start;
    }
    return start * 512;
}

// Only whole disks match, so the name of a partition gives null.
const BlockDevice* diskNamed(const std::vector<BlockDevice>& blocks, const std::string& name) {
    for (const BlockDevice& device : blocks) {
        if (device.name == name && !device.isPartition) {
            return &device;
        }
    }
    return nullptr;
}

// Without opening the medium: the partitions the kernel knows, and what udev (which reads every
// disk as it comes) found on the disk and on each of them. None when udev has no record of the
// disk.
std::optional<DiskLayoutFacts> readFromKernelAndUdev(const BlockDevice& disk,
                                                     const std::vector<BlockDevice>& blocks,
                                                     const std::string& sysRoot,
                                                     UdevDatabase& udev) {
    const std::optional<UdevRecord> record = udev.record(disk.devNumber);
    if (!record) {
        return std::nullopt;
    }
    DiskLayoutFacts facts;
    facts.diskBytes = disk.sizeBytes;
    // The file system and table type come from the disk's own udev record. Partitions come from
    // the kernel, and one without a udev record gets an empty file system.
    facts.wholeDiskFileSystem = udevValue(*record, "ID_FS_TYPE");
    facts.tableType = udevValue(*record, "ID_PART_TABLE_TYPE");
    for (const BlockDevice& device : blocks) {
        if (device.isPartition && device.disk == disk.name) {
            const std::optional<UdevRecord> partition = udev.record(device.devNumber);
            facts.partitions.push_back(
                {startBytesOf(device, sysRoot), device.sizeBytes,
                 partition ? udevValue(*partition, "ID_FS_TYPE") : std::string()});
        }
    }
    return facts;
}

// The sectors written to a disk since it came (the seventh field of its stat).
std::string sectorsWritten(const BlockDevice& disk, const std::string& sysRoot) {
    // If the line has fewer than seven fields, field keeps the last one read, or stays empty if
    // there is none.
    std::istringstream fields(readLine(fs::path(sysRoot) / "class" / "block" / disk.name / "stat"));
    std::string field;
    for (int n = 0; n < 7 && fields >> field; ++n) {
    }
    return field;
}

// An exFAT, FAT or NTFS boot sector ends with 0x55AA as an MBR does, and libblkid reads one
// whose would-be partition entries are empty as a "dos" table without partitions (it tells
// FAT and NTFS apart, but every exFAT boot sector passes). Such a sector is the file system's
// own, not a partition table.
bool isBootSectorReadAsTable(const DiskLayoutFacts& facts) {
    const std::string& fileSystem = facts.wholeDiskFileSystem;
    return facts.tableType == "dos" && facts.partitions.empty() &&
           isFormattableFileSystem(fileSystem);
}

}  // namespace

// The identity string changes when the device number, disk sequence, size, sectors written, or any
// partition's start or size changes. For example: "8:16 7 16008609792 0 sdb1@1048576+16007561216".
std::string mediumIdentity(const BlockDevice& disk, const std::vector<BlockDevice>& blocks,
                           const std::string& sysRoot) {
    std::string identity = disk.devNumber + " " + disk.diskSeq + " " +
                           std::to_string(disk.sizeBytes) + " " + sectorsWritten(disk, sysRoot);
    for (const BlockDevice& device : blocks) {
        if (device.isPartition && device.disk == disk.name) {
            identity += " " + device.name + "@" + std::to_string(startBytesOf(device, sysRoot)) +
                        "+" + std::to_string(device.sizeBytes);
        }
    }
    return identity;
}

std::optional<DiskLayoutFacts> readDiskLayout(const std::string& diskPath,
                                              const std::string& sysRoot, UdevDatabase* udev) {
    // libblkid is tried first. The udev path is used only when the disk cannot be opened. A null
    // udev uses a LibudevDatabase made for this call.
    if (std::optional<DiskLayoutFacts> facts = readWithBlkid(diskPath)) {
        return facts;
    }
    const std::vector<BlockDevice> blocks = scanBlockDevices(sysRoot);
    const BlockDevice* disk = diskNamed(blocks, fs::path(diskPath).filename().string());
    if (disk == nullptr) {
        return std::nullopt;
    }
    LibudevDatabase libudev;
    return readFromKernelAndUdev(*disk, blocks, sysRoot, udev != nullptr ? *udev : libudev);
}

// This reads with libblkid only and has no fallback. It is the default MediumReader, so
// StickLayouts' fallback never goes back to udev.
std::optional<DiskLayoutFacts> readMediumLayout(const std::string& diskPath) {
    return readWithBlkid(diskPath);
}

// The ISO/UDF test comes before the table test because a hybrid ISO also carries a table. A disk
// with no table holds either a whole-disk file system or nothing, and neither is odd.
std::string oddLayoutOf(const DiskLayoutFacts& facts) {
    const std::size_t count = facts.partitions.size();
    const std::string partitions =
        std::to_string(count) + (count == 1 ? " partition" : " partitions");
    if (facts.wholeDiskFileSystem == "iso9660" || facts.wholeDiskFileSystem == "udf") {
        return count == 0 ? "an ISO 9660 image on the whole disk"
                          : "a hybrid ISO image with " + partitions;
    }
    if (facts.tableType.empty() || isBootSectorReadAsTable(facts)) {
        return {};
    }
    if (count == 0) {
        return "a partition table without partitions";
    }
    if (count > 1) {
        return partitions;
    }
    const DiskLayoutFacts::Partition& only = facts.partitions.front();
    if (only.fileSystem.empty()) {
        return "a partition table with no recognisable file system";
    }
    // For a 16000000000-byte disk, an 8000000000-byte partition gives 800000000000 <
    // 1440000000000, so the result is "one partition on 50% of the medium". A 15000000000-byte
    // partition gives 1500000000000, which is not less, so the layout is plain.
    if (facts.diskBytes > 0 && only.sizeBytes * 100 < facts.diskBytes * kCoveredPercent) {
        return "one partition on " + std::to_string(only.sizeBytes * 100 / facts.diskBytes) +
               "% of the medium";
    }
    return {};
}

// The major:minor link under dev/block leads to the device's folder, and a partition steps up to
// its disk. For example, /dev/sdb1 at 8:17 gives "/dev/sdb". The result is empty for a path that
// is not a block device or has no sysfs entry.
std::string wholeDiskOf(const std::string& devicePath, const std::string& sysRoot) {
    struct stat status {};
    if (::stat(devicePath.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return {};
    }
    const fs::path entry =
        fs::path(sysRoot) / "dev" / "block" /
        (std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)));
    std::error_code error;
    const fs::path device = fs::canonical(entry, error);
    if (error) {
        return {};
    }
    const fs::path disk = fs::exists(device / "partition") ? device.parent_path() : device;
    return "/dev/" + disk.filename().string();
}

// Each dependency left empty is replaced by its default. The default block source captures its own
// copy of the root.
StickLayouts::StickLayouts(VolumeDevices& devices, std::shared_ptr<UdevDatabase> udev,
                           MediumReader readMedium, std::string sysRoot, BlockSource blocks)
    : m_devices(devices),
      m_udev(udev ? std::move(udev) : std::make_shared<LibudevDatabase>()),
      m_readMedium(readMedium ? std::move(readMedium) : MediumReader(readMediumLayout)),
      m_sysRoot(std::move(sysRoot)),
      m_blocks(blocks ? std::move(blocks)
                      : BlockSource([root = m_sysRoot] { return scanBlockDevices(root); })) {}

std::string StickLayouts::oddLayout(char letter) {
    return oddLayoutAt(letter);
}

// Only a removable, mounted-device volume that is not an image file, not a system volume and not
// on the system disk gets a description. Every other volume gives empty text.
std::string StickLayouts::oddLayoutAt(const platform::DriveRoot& root) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(root);
    if (!device || device->isImageFile || device->path.empty() || device->isSystem ||
        device->onSystemDisk || device->type != platform::DriveTypeCode::Removable) {
        return {};
    }
    const std::vector<BlockDevice> blocks = m_blocks();
    const std::string name = fs::path(device->path).filename().string();
    const BlockDevice* disk = nullptr;
    // The volume may be a partition or a whole disk. block.disk names its disk, and diskNamed
    // accepts only a whole disk.
    for (const BlockDevice& block : blocks) {
        if (block.name == name) {
            disk = diskNamed(blocks, block.disk);
        }
    }
    if (disk == nullptr) {
        return {};
    }
    std::optional<DiskLayoutFacts> facts = readFromKernelAndUdev(*disk, blocks, m_sysRoot, *m_udev);
    if (!facts) {
        // No udevd has read it: the medium is read once, and again only for another medium
        // or another partition table in the slot.
        const std::string identity = mediumIdentity(*disk, blocks, m_sysRoot);
        // operator[] creates an entry with done false for a disk seen for the first time. A read
        // that found nothing is cached too, so it is not retried until the identity changes.
        MediumRead& read = m_mediumReads[disk->name];
        if (!read.done || read.identity != identity) {
            read = {true, identity, m_readMedium("/dev/" + disk->name)};
        }
        facts = read.facts;
    }
    return facts ? oddLayoutOf(*facts) : std::string();
}

}  // namespace calvora::storage::discovery
