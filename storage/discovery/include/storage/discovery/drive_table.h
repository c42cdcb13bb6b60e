#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volumes.h"
#include "storage/discovery/device_holders.h"
#include "storage/discovery/drive_letters.h"
#include "storage/discovery/volume_contents.h"
#include "storage/discovery/volume_rules.h"
#include "storage/seams/udev_database.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::discovery {

// Where the drive table asks the operating system. Tests point these at fixture trees.
struct DriveTablePaths {
    std::string sysRoot = "/sys";
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    // Searched for other programs that hold a device open.
    std::string procRoot = "/proc";
    // The machine's configured disks, named through the links under devRoot.
    std::string fstab = "/etc/fstab";
    std::string crypttab = "/etc/crypttab";
    std::string devRoot = "/dev";
};

// The outcome of DriveTable::attach.
struct AttachResult {
    // The drive's root: its letter's, or its volume path when no letter is free; empty when
    // refused.
    platform::DriveRoot root;
    char letter = 0;    // root's letter; 0 when refused or reached by its volume path
    std::string error;  // why it was refused
    bool ok() const { return !root.empty(); }
};

// The three questions asked of a volume in turn (its label and file system, its size, its free
// space), answered together.
struct VolumeFacts {
    std::optional<platform::VolumeInformation> information;
    std::int64_t totalBytes = -1;
    std::int64_t freeBytes = -1;
};

// Which volumes a drive table gives letters.
enum class DriveTableScope {
    // Every volume of the machine, and what attach() added: the drive list.
    EveryVolume,
    // Only what attach() added: a program that was named a device or an image by its path needs
    // no letter that the machine's other volumes (two dozen loop devices anyone may attach) could
    // have taken.
    NamedOnly,
};

// The machine's volumes under drive roots: partitions, whole disks without partitions, loop
// devices with a backing file, network and RAM mounts, and what attach() added. Each gets the
// lowest free letter; every volume, with a letter or without one (the 25th stick), is also
// reached by its volume path "\\?\Volume{id}\" (volume_id.h). The queries of
// the Volumes seam rescan first, as the Windows calls answer live, except while a ScanHold
// lives. A volume this process may not read is told by what udev found on it (label, file
// system, and its size from sysfs).
class DriveTable final : public platform::Volumes, public VolumeDevices {
public:
    // udev: the udev database; none for libudev's. reader: what reads a volume's medium; none
    // for LinuxVolumeReader.
    explicit DriveTable(DriveTablePaths paths = {},
                        DriveTableScope scope = DriveTableScope::EveryVolume,
                        std::shared_ptr<UdevDatabase> udev = nullptr,
                        std::shared_ptr<VolumeReader> reader = nullptr);

    // While one lives, the queries (letters, volume information, sizes, deviceFor, attach)
    // answer from one scan: the first of them rescans, the others reuse it. For questions asked
    // of one moment, such as a drive list refreshed after a device event (the letters, then
    // each stick's device and the selected one's label), a listing, or a run of clvra-format or
    // one request of the disk service. Across a run's writes, what a step must see as it is now
    // is still read afresh: the mount table before a volume is released and after its
    // unmounts, sysfs after the table's own changes (a new partition given a letter); the
    // medium itself is checked through the run's held descriptor. A volume's medium is read
    // once per scan for its label, file system, size and free space together, and again after
    // an unmount or the format library's release (which its writes follow); who else holds a
    // volume that nothing was unmounted from is looked for once. Holds may nest.
    class ScanHold {
    public:
        // LastScan: the table's last scan is the hold's one (a table just made or refreshed).
        enum class From { NextScan, LastScan };
        explicit ScanHold(DriveTable& table, From from = From::NextScan);
        ~ScanHold();
        ScanHold(const ScanHold&) = delete;
        ScanHold& operator=(const ScanHold&) = delete;

    private:
        DriveTable& m_table;
    };

    // Rescans: new volumes get the lowest free letter, present ones keep theirs, gone ones
    // free theirs.
    void refresh();
    // How often sysfs's block devices were read since the table was made.
    std::size_t scanCount() const { return m_scanCount; }
    // How often a volume's medium was read since the table was made.
    std::size_t mediumReadCount() const { return m_mediumReadCount; }
    // How often the processes were searched for another holder of a volume.
    std::size_t holderLookCount() const { return m_holderLookCount; }

    // Adds a block device or an image file that is not in the table yet as a drive with the
    // next free letter, or none when all are taken (image files and loop devices are removable;
    // a block device keeps the type of its bus). A path already in the table answers its root.
    // Refuses anything the running system rests on, and what is neither a block device nor a
    // regular file; never for want of a letter.
    AttachResult attach(const std::string& path);

    // Every drive as of the last scan: those with letters in letter order, then those without
    // (letter 0) in the order of the scan.
    std::vector<VolumeDevice> drives() const;
    // What sysfs told of the block devices, and the mount table, as of the last scan.
    const std::vector<BlockDevice>& blockDevices() const { return m_blocks; }
    const std::vector<MountEntry>& mounts() const { return m_mounts; }

    // Volumes
    std::uint32_t logicalDrives() override;
    platform::DriveTypeCode driveType(std::string_view root) override;
    std::optional<platform::VolumeInformation> volumeInformation(std::u16string_view root) override;
    std::int64_t totalBytes(int driveNumber) override;
    std::int64_t freeBytes(int driveNumber) override;
    std::int64_t totalBytesOfRoot(std::u16string_view root) override;
    std::int64_t freeBytesOfRoot(std::u16string_view root) override;
    bool openExclusive(std::u16string_view devicePath) override;
    // volumeInformation, totalBytes and freeBytes of the drive, from one scan and one read of
    // its medium.
    VolumeFacts volumeFacts(const platform::DriveRoot& root);

    // VolumeDevices
    std::optional<VolumeDevice> deviceFor(const platform::DriveRoot& root) override;
    ExclusiveUse releaseForExclusiveUse(const platform::DriveRoot& root) override;
    ExclusiveUse releaseWholeDisk(const platform::DriveRoot& root) override;
    void giveRootTo(const platform::DriveRoot& root, const std::string& devicePath) override;

private:
    // The mount table as it is now, before a volume is released.
    void freshMountsForRelease();
    // The mount table, the swaps and the system's hints read again over the last sysfs scan.
    void rereadMounts();
    // The volumes of the last scan under their letters.
    void assignLetters();

    struct Drive {
        char letter = 0;  // 0: reached by its volume path alone
        VolumeCandidate volume;
    };
    struct Attached {
        std::string key;
        std::string path;  // canonical
        bool isBlockDevice = false;
        std::string blockName;
    };

    std::vector<MountEntry> readMounts() const;
    SystemHints readSystemHints() const;
    std::optional<VolumeCandidate> attachedVolume(const Attached& attached) const;
    const Drive* find(const platform::DriveRoot& root) const;
    std::int64_t size(const platform::DriveRoot& root, bool free);
    // Whether the volume's size is read from its medium (it is not mounted, or is a whole disk
    // whose partitions are).
    bool sizeFromMedium(const VolumeCandidate& volume) const;
    // What the volume's medium holds, read once per scan.
    const VolumeContents& contentsOf(const VolumeCandidate& volume);
    // What udev found on a volume's device; none when it has no record of it.
    std::optional<UdevRecord> udevRecordOf(const VolumeCandidate& volume) const;
    static VolumeDevice toDevice(const Drive& drive);
    HeldTarget heldTarget(const VolumeCandidate& volume) const;
    // Waits out holders that open a device only for a moment (udev, blkid).
    bool heldByOtherProcess(const VolumeCandidate& volume, bool skipFuseServers);
    static ExclusiveUse unmountAll(std::vector<std::string> mountPoints);
    ExclusiveUse releaseBlockVolume(const VolumeCandidate& volume);
    // releaseForExclusiveUse without forgetting what the media held (the engine's drive check).
    ExclusiveUse releaseVolume(const platform::DriveRoot& root);
    // The letters of the volumes that went since the last scan, by the disk they lay on: the
    // disk's new volumes take them over (a stick given a new partition table keeps its letter).
    std::map<std::string, std::vector<char>> freedLettersByDisk(
        const std::vector<VolumeCandidate>& present,
        const std::vector<BlockDevice>& lastBlocks) const;
    static std::string diskOf(const std::vector<BlockDevice>& blocks, const std::string& blockName);
    bool backsLoopDevice(const std::string& file) const;

    DriveTablePaths m_paths;
    DriveTableScope m_scope;
    std::shared_ptr<UdevDatabase> m_udev;
    std::shared_ptr<VolumeReader> m_reader;
    // What each volume's medium held at its read since the last scan or release, by path.
    std::map<std::string, VolumeContents> m_contents;
    std::size_t m_mediumReadCount = 0;
    // The block volumes that the last look found no other process holding, since the last scan
    // or unmount: the look is not made again.
    std::set<std::string> m_foundUnheld;
    std::size_t m_holderLookCount = 0;
    DriveLetters m_letters;
    // Volume paths given to another volume (giveRootTo): the id, and the key of the volume that
    // now answers to it.
    std::map<std::string, std::string> m_movedVolumeIds;
    std::vector<Attached> m_attached;
    // Rescans for a query, unless a hold's scan is there already.
    void rescanForQuery();
    int m_holds = 0;
    bool m_scannedWhileHeld = false;
    // The last scan.
    std::vector<BlockDevice> m_blocks;
    std::vector<MountEntry> m_mounts;
    VolumeScan m_scan;
    std::vector<Drive> m_drives;
    std::size_t m_scanCount = 0;
};

}  // namespace calvora::storage::discovery
