// The drive table's type, system and letter rules on fixture sysfs trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixture_machine.h"
#include "platform/ascii_case.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/mount_table.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::discovery;
namespace {
namespace fs = std::filesystem;

fs::path fixtures() {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "fixtures" / "drive_table";
}

// A writable copy of a fixture machine, removed at the end.
class MachineCopy {
public:
    explicit MachineCopy(const std::string& name) {
        m_root = fs::temp_directory_path() /
                 ("calvora-machine-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_root);
        fs::copy(fixtures() / name, m_root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~MachineCopy() { fs::remove_all(m_root); }
    const fs::path& root() const { return m_root; }

private:
    fs::path m_root;
};

std::optional<VolumeDevice> byPath(const DriveTable& table, const std::string& path) {
    for (const VolumeDevice& device : table.drives()) {
        if (device.path == path) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<VolumeDevice> byMountPoint(const DriveTable& table, const std::string& mountPoint) {
    for (const VolumeDevice& device : table.drives()) {
        for (const std::string& point : device.mountPoints) {
            if (point == mountPoint) {
                return device;
            }
        }
    }
    return std::nullopt;
}

struct Expected {
    const char* what;  // a device path or, for a mount without a device, its mount point
    char letter;
    DriveTypeCode type;
    bool isSystem;
};

TEST(DriveTableRules, DesktopMachineTypesSystemAndLetters) {
    DriveTable table(pathsFor(fixtures() / "desktop"));
    const Expected cases[] = {
        {"/dev/fd0", 'A', DriveTypeCode::Removable, false},
        {"/dev/loop0", 'C', DriveTypeCode::Removable, false},
        {"/dev/mmcblk0p1", 'D', DriveTypeCode::Removable, false},
        {"/dev/nvme0n1p1", 'E', DriveTypeCode::Fixed, true},  // /boot/efi
        {"/dev/nvme0n1p2", 'F', DriveTypeCode::Fixed, true},  // /
        {"/dev/nvme0n1p3", 'G', DriveTypeCode::Fixed, true},  // holds the swap file
        {"/dev/sda1", 'H', DriveTypeCode::Removable, false},  // usb partition
        {"/dev/sdb", 'I', DriveTypeCode::Removable, false},   // usb disk, no partitions
        {"/dev/sdc", 'J', DriveTypeCode::Removable, false},   // empty card reader
        {"/dev/sr0", 'K', DriveTypeCode::CdRom, false},
        {"/dev/zram0", 'L', DriveTypeCode::Fixed, true},  // swap on zram
        {"/dev/zram1", 'M', DriveTypeCode::RamDisk, false},
        {"/mnt/ram", 'N', DriveTypeCode::RamDisk, false},
        {"/mnt/nfs", 'O', DriveTypeCode::Remote, false},
        {"/mnt/smb", 'P', DriveTypeCode::Remote, false},
        {"/home/u/remote", 'Q', DriveTypeCode::Remote, false},  // sshfs
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.what);
        std::string what = expected.what;
        std::optional<VolumeDevice> device =
            what.rfind("/dev/", 0) == 0 ? byPath(table, what) : byMountPoint(table, what);
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->letter, expected.letter);
        EXPECT_EQ(device->type, expected.type);
        EXPECT_EQ(device->isSystem, expected.isSystem);
        std::string root = std::string(1, expected.letter) + ":\\";
        EXPECT_EQ(table.driveType(root), expected.type);
    }
    EXPECT_EQ(table.drives().size(), std::size(cases));
    EXPECT_EQ(table.driveType("B:\\"), DriveTypeCode::NoRootDir);
    EXPECT_EQ(table.driveType("h:\\"), DriveTypeCode::Removable);
    EXPECT_EQ(table.driveType("H"), DriveTypeCode::NoRootDir);
}

TEST(DriveTableRules, WhatIsNotADrive) {
    DriveTable table(pathsFor(fixtures() / "desktop"));
    // Disks with partitions, read-only and unbound loops, eMMC boot areas, and the RAM file
    // systems the system keeps for itself.
    for (const char* path : {"/dev/nvme0n1", "/dev/sda", "/dev/mmcblk0", "/dev/mmcblk0boot0",
                             "/dev/loop1", "/dev/loop2"}) {
        EXPECT_FALSE(byPath(table, path).has_value()) << path;
    }
    for (const char* mountPoint : {"/dev/shm", "/run", "/tmp", "/proc", "/sys/fs/cgroup"}) {
        EXPECT_FALSE(byMountPoint(table, mountPoint).has_value()) << mountPoint;
    }
    // One RAM disk mounted twice is one drive.
    std::optional<VolumeDevice> ram = byMountPoint(table, "/mnt/ram");
    ASSERT_TRUE(ram);
    EXPECT_EQ(ram->mountPoints, (std::vector<std::string>{"/mnt/ram", "/srv/ram"}));
    EXPECT_EQ(byPath(table, "/dev/sda1")->mountPoints,
              std::vector<std::string>{"/media/u/MY STICK"});
    EXPECT_EQ(table.logicalDrives(), 0x1FFFDu);  // A, C to Q
}

TEST(DriveTableRules, LiveUsbSystemIsNeverOffered) {
    DriveTable table(pathsFor(fixtures() / "live"));
    const Expected cases[] = {
        // "/" is an overlay of an image that lives on sda1.
        {"/dev/sda1", 0, DriveTypeCode::Fixed, true},
        // Same stick as the running system.
        {"/dev/sda2", 0, DriveTypeCode::Fixed, false},
        {"/dev/sdb1", 0, DriveTypeCode::Removable, false},
        // "/usr" on LVM on a USB disk: the logical volume, its partition and that disk.
        {"/dev/dm-0", 0, DriveTypeCode::Fixed, true},
        {"/dev/sdc2", 0, DriveTypeCode::Fixed, true},
        {"/dev/sdc1", 0, DriveTypeCode::Fixed, false},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.what);
        std::optional<VolumeDevice> device = byPath(table, expected.what);
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->type, expected.type);
        EXPECT_EQ(device->isSystem, expected.isSystem);
    }
    EXPECT_FALSE(byPath(table, "/dev/loop0"));
}

TEST(DriveTableRules, LettersAreKeptWhilePresentAndReusedAfterRemoval) {
    MachineCopy machine("desktop");
    DriveTable table(pathsFor(machine.root()));
    ASSERT_EQ(byPath(table, "/dev/sda1")->letter, 'H');

    // The stick goes: its letter is free, every other drive keeps its own.
    fs::path classBlock = machine.root() / "sys" / "class" / "block";
    fs::remove(classBlock / "sda1");
    fs::remove(classBlock / "sda");
    table.refresh();
    EXPECT_FALSE(byPath(table, "/dev/sda1"));
    EXPECT_EQ(byPath(table, "/dev/sdb")->letter, 'I');
    EXPECT_EQ(byMountPoint(table, "/mnt/nfs")->letter, 'O');

    // An image attached now takes the lowest free letter, the stick's old H.
    fs::path image = machine.root() / "image.img";
    std::ofstream(image).put('\0');
    AttachResult attached = table.attach(image.string());
    ASSERT_TRUE(attached.ok()) << attached.error;
    EXPECT_EQ(attached.letter, 'H');

    // The stick comes back with a new medium: next free letter after Q.
    const std::string disk =
        "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
        "block/sda";
    fs::create_directory_symlink(disk, classBlock / "sda");
    fs::create_directory_symlink(disk + "/sda1", classBlock / "sda1");
    table.refresh();
    EXPECT_EQ(byPath(table, "/dev/sda1")->letter, 'R');
    EXPECT_EQ(table.deviceFor('H')->path, fs::canonical(image).string());
}

TEST(DriveTableRules, UnderAScanHoldTheQueriesAnswerFromOneScan) {
    MachineCopy machine("desktop");
    DriveTable table(pathsFor(machine.root()));
    const std::uint32_t h = 1u << ('H' - 'A');
    fs::path classBlock = machine.root() / "sys" / "class" / "block";
    const auto pullTheStick = [&] {
        fs::remove(classBlock / "sda1");
        fs::remove(classBlock / "sda");
    };
    {
        DriveTable::ScanHold hold(table);
        // The hold's first query rescans; what changes after it is not seen while it lives.
        ASSERT_NE(table.logicalDrives() & h, 0u);
        pullTheStick();
        EXPECT_NE(table.logicalDrives() & h, 0u);
        EXPECT_TRUE(table.deviceFor('H'));
        {
            DriveTable::ScanHold inner(table);
            EXPECT_NE(table.logicalDrives() & h, 0u);
        }
        EXPECT_TRUE(table.deviceFor('H'));
    }
    // Without a hold every query rescans.
    EXPECT_EQ(table.logicalDrives() & h, 0u);
    EXPECT_FALSE(table.deviceFor('H'));
}

TEST(DriveTableRules, AttachImageFiles) {
    MachineCopy machine("live");
    fs::path image = machine.root() / "stick.img";
    fs::path swapFile = machine.root() / "swapfile";
    std::ofstream(image).put('\0');
    std::ofstream(swapFile).put('\0');
    std::ofstream(machine.root() / "swaps", std::ios::app) << swapFile.string() << " file 4 0 -2\n";
    DriveTable table(pathsFor(machine.root()));

    AttachResult first = table.attach(image.string());
    ASSERT_TRUE(first.ok()) << first.error;
    std::optional<VolumeDevice> device = table.deviceFor(first.letter);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isImageFile);
    EXPECT_EQ(device->type, DriveTypeCode::Removable);
    EXPECT_FALSE(device->isSystem);
    // Attaching again, also by another spelling of the path, answers the same drive.
    AttachResult again = table.attach((machine.root() / "." / "stick.img").string());
    EXPECT_EQ(again.letter, first.letter);

    struct Refused {
        std::string path;
        const char* because;
    };
    for (const Refused& refused :
         {Refused{swapFile.string(), "running system"},
          Refused{(machine.root() / "missing.img").string(), "No such"},
          Refused{machine.root().string(), "neither"}, Refused{"", "No such"}}) {
        SCOPED_TRACE(refused.path);
        std::uint32_t before = table.logicalDrives();
        AttachResult result = table.attach(refused.path);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find(refused.because), std::string::npos) << result.error;
        EXPECT_EQ(table.logicalDrives(), before);
    }

    // The image goes away: so does its drive.
    fs::remove(image);
    EXPECT_FALSE(table.deviceFor(first.letter));
}

// Two dozen volumes anyone can make (RAM file systems here, loop devices elsewhere) take every
// letter: an image named by its path is then reached by its volume path, in a table of the
// drive list as in a table of what was named; none is refused and no drive gives its letter up.
TEST(DriveTableRules, ADriveNamedByItsPathNeedsNoFreeLetter) {
    MachineCopy machine("live");
    {
        std::ofstream mounts(machine.root() / "mountinfo", std::ios::app);
        for (int i = 0; i < 24; ++i) {
            mounts << 900 + i << " 1 0:" << 900 + i << " / /srv/ram" << i
                   << " rw - tmpfs tmpfs rw\n";
        }
    }
    std::vector<fs::path> images;
    for (int i = 0; i < 30; ++i) {
        images.push_back(machine.root() / ("stick" + std::to_string(i) + ".img"));
        std::ofstream(images.back()).put('\0');
    }
    DriveTable everything(pathsFor(machine.root()));
    const AttachResult beyond = everything.attach(images.front().string());
    ASSERT_TRUE(beyond.ok()) << beyond.error;
    EXPECT_EQ(beyond.letter, 0);
    EXPECT_TRUE(beyond.root.isVolumePath());
    EXPECT_EQ(everything.deviceFor(beyond.root)->path, images.front().string());

    DriveTable named(pathsFor(machine.root()), DriveTableScope::NamedOnly);
    for (const fs::path& image : images) {
        SCOPED_TRACE(image.string());
        const AttachResult attached = named.attach(image.string());
        ASSERT_TRUE(attached.ok()) << attached.error;
        const std::optional<VolumeDevice> device = named.deviceFor(attached.root);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->path, image.string());
        // The same image has the same volume path in every table.
        EXPECT_EQ(device->volumeId, everything.attach(image.string()).root.volumeId());
    }
    EXPECT_EQ(byPath(named, images.front().string())->letter, 'C') << "the first keeps its letter";
    EXPECT_EQ(byPath(named, images.back().string())->letter, 0);
    EXPECT_FALSE(byMountPoint(named, "/srv/ram0")) << "nothing but what was named";
}

// More volumes than letters: the ones that found none are listed last, without a letter, and
// every question of the drive list, the engine and the format library reaches them by their
// volume paths; a new medium in the slot is another volume with another path.
TEST(DriveTableRules, AVolumeBeyondTheLettersIsReachedByItsVolumePath) {
    MachineCopy machine("desktop");
    const fs::path classBlock = machine.root() / "sys" / "class" / "block";
    const fs::path sda = fs::read_symlink(classBlock / "sda");
    fs::remove(classBlock / "sda1");
    fs::remove(classBlock / "sda");
    {
        std::ofstream mounts(machine.root() / "mountinfo", std::ios::app);
        for (int i = 0; i < 24; ++i) {
            mounts << 900 + i << " 1 0:" << 900 + i << " / /srv/ram" << i
                   << " rw - tmpfs tmpfs rw\n";
        }
    }
    DriveTable table(pathsFor(machine.root()));
    const std::uint32_t lettered = table.logicalDrives();
    // The stick comes while every letter is taken.
    fs::create_directory_symlink(sda, classBlock / "sda");
    fs::create_directory_symlink(sda / "sda1", classBlock / "sda1");
    table.refresh();
    const std::vector<VolumeDevice> drives = table.drives();
    const auto at = std::find_if(drives.begin(), drives.end(),
                                 [](const VolumeDevice& d) { return d.path == "/dev/sda1"; });
    ASSERT_NE(at, drives.end());
    const VolumeDevice stick = *at;
    EXPECT_EQ(stick.letter, 0);
    EXPECT_TRUE(std::all_of(at, drives.end(), [](const VolumeDevice& d) { return d.letter == 0; }))
        << "listed after every drive with a letter";
    EXPECT_EQ(table.logicalDrives(), lettered) << "no letter, so none is listed";

    const DriveRoot root = stick.root();
    ASSERT_TRUE(root.isVolumePath());
    EXPECT_EQ(table.deviceFor(root)->path, "/dev/sda1");
    EXPECT_EQ(table.driveType(root.text()), DriveTypeCode::Removable);
    EXPECT_EQ(table.driveType(platform::asciiUpperCase(root.text())), DriveTypeCode::Removable)
        << "the engine passes the root in capitals";
    EXPECT_FALSE(table.deviceFor(*DriveRoot::ofVolume("00000000-0000-8000-8000-000000000000")));

    // The same volume has the same path in another table, where it has a letter.
    DriveTable other(pathsFor(machine.root()), DriveTableScope::EveryVolume);
    EXPECT_EQ(byPath(other, "/dev/sda1")->volumeId, root.volumeId());
    EXPECT_NE(byPath(other, "/dev/sda1")->letter, 0);
    EXPECT_EQ(byPath(other, "/dev/sdb")->volumeId, byPath(table, "/dev/sdb")->volumeId);
    EXPECT_NE(byPath(table, "/dev/sdb")->volumeId, root.volumeId());

    // Another medium in the same slot (the kernel's disk sequence number moves on).
    std::ofstream(fs::canonical(classBlock / "sda") / "diskseq") << "70\n";
    table.refresh();
    EXPECT_FALSE(table.deviceFor(root)) << "a path never names the next stick";
    EXPECT_EQ(byPath(table, "/dev/sda1")->letter, 0);
    EXPECT_TRUE(table.deviceFor(byPath(table, "/dev/sda1")->root()));
}

// The system is more than "/" and "/usr": the volumes of /var (and /home, /srv, /opt), the
// machine's configured disks in fstab and crypttab, every device of a multi-device btrfs whose
// one device holds the system, and every vdev of a ZFS pool mounted at "/". A stick named in
// fstab with noauto stays a stick.
TEST(DriveTableRules, TheSystemIsEveryVolumeTheMachineIsConfiguredToUse) {
    MachineCopy machine("desktop");
    std::ofstream(machine.root() / "mountinfo", std::ios::app)
        << "60 28 8:32 / /var rw,relatime - ext4 /dev/sdc rw\n";
    std::ofstream(machine.root() / "fstab")
        << "# the machine's disks\nUUID=0d1e /data ext4 defaults 0 2\n"
        << "LABEL=STICK /media/stick vfat noauto,user 0 0\n";
    fs::create_directories(machine.root() / "dev" / "disk" / "by-uuid");
    fs::create_directories(machine.root() / "dev" / "disk" / "by-label");
    for (const char* name : {"sdb", "sda1"}) {
        std::ofstream(machine.root() / "dev" / name).put('\0');
    }
    fs::create_symlink("../../sdb", machine.root() / "dev/disk/by-uuid/0d1e");
    fs::create_symlink("../../sda1", machine.root() / "dev/disk/by-label/STICK");
    const fs::path btrfs = machine.root() / "sys/fs/btrfs/5a5a/devices";
    fs::create_directories(btrfs);
    for (const char* name : {"nvme0n1p2", "mmcblk0p1"}) {
        std::ofstream(btrfs / name).put('\0');
    }
    DriveTable table(pathsFor(machine.root()));
    for (const char* path : {"/dev/sdc", "/dev/sdb", "/dev/mmcblk0p1"}) {
        const std::optional<VolumeDevice> device = byPath(table, path);
        ASSERT_TRUE(device) << path;
        EXPECT_TRUE(device->isSystem) << path;
    }
    const std::optional<VolumeDevice> stick = byPath(table, "/dev/sda1");
    ASSERT_TRUE(stick);
    EXPECT_FALSE(stick->isSystem);
    EXPECT_EQ(stick->type, DriveTypeCode::Removable);

    // ZFS: the mount table names the data set, the pool's label names its vdevs.
    const std::vector<BlockDevice> blocks = scanBlockDevices(machine.root() / "sys");
    std::vector<MountEntry> mounts = parseMountInfo("1 0 0:90 / / rw - zfs rpool/ROOT/debian rw\n");
    SystemHints hints;
    hints.zfsPools["rpool"] = {"sdb", "sdc"};
    const VolumeScan scan = findVolumes(blocks, mounts, {}, hints);
    EXPECT_EQ(scan.systemDevices, (std::set<std::string>{"sdb", "sdc"}));
}

TEST(DriveTableRules, EmptyReaderFailsAtOnceAndSystemIsNeverReleased) {
    DriveTable table(pathsFor(fixtures() / "desktop"));
    // J is the card reader without a medium, F holds "/".
    EXPECT_FALSE(table.volumeInformation(u"J:\\"));
    EXPECT_EQ(table.totalBytes('J' - 'A' + 1), -1);
    EXPECT_FALSE(table.openExclusive(u"\\\\.\\F:"));
    EXPECT_EQ(table.releaseForExclusiveUse('F'), ExclusiveUse::Refused);
    EXPECT_FALSE(table.openExclusive(u"\\\\.\\Z:"));
    EXPECT_FALSE(table.openExclusive(u"F:"));
    // A network drive reports its own file system and no label.
    std::optional<VolumeInformation> nfs = table.volumeInformation(u"O:\\");
    ASSERT_TRUE(nfs);
    EXPECT_EQ(nfs->fileSystemName, u"nfs4");
    EXPECT_EQ(table.volumeInformation(u"Q:\\")->fileSystemName, u"sshfs");
}

// A USB stick whose lock switch is on: the kernel marks the disk read-only. It opens for
// writing as on Windows (only the writes fail), so the drive check does not call it "in use";
// the format library gives the write protection as the reason.
TEST(DriveTableRules, AWriteProtectedStickIsNotInUse) {
    MachineCopy machine("desktop");
    const fs::path ro = fs::canonical(machine.root() / "sys" / "class" / "block" / "sdb") / "ro";
    std::ofstream(ro) << "1\n";
    DriveTable table(pathsFor(machine.root()));
    // I is the USB disk without partitions.
    ASSERT_EQ(byPath(table, "/dev/sdb")->letter, 'I');
    EXPECT_EQ(table.releaseForExclusiveUse('I'), ExclusiveUse::ReadOnly);
    EXPECT_TRUE(table.openExclusive(u"\\\\.\\I:"));
}

// A run or a listing looks at the machine once: within a hold every question is answered from
// that look; outside one, each looks again, as the Windows calls answer live.
TEST(DriveTableRules, ARunsQuestionsAreAnsweredFromOneScan) {
    MachineCopy machine("desktop");
    DriveTable table(pathsFor(machine.root()));
    const std::size_t drives = table.drives().size();
    ASSERT_GT(drives, 3u);
    const auto askAboutEveryDrive = [&] {
        table.logicalDrives();
        for (const VolumeDevice& drive : table.drives()) {
            table.deviceFor(drive.letter);
            table.totalBytes(drive.letter - 'A' + 1);
        }
    };
    std::size_t before = table.scanCount();
    askAboutEveryDrive();
    EXPECT_EQ(table.scanCount() - before, 2 * drives + 1) << "live outside a hold";

    // I is the USB disk without partitions; it goes while the hold lives.
    ASSERT_EQ(byPath(table, "/dev/sdb")->letter, 'I');
    {
        const DriveTable::ScanHold oneScan(table, DriveTable::ScanHold::From::LastScan);
        before = table.scanCount();
        fs::remove(machine.root() / "sys" / "class" / "block" / "sdb");
        askAboutEveryDrive();
        EXPECT_EQ(table.scanCount(), before);
        EXPECT_TRUE(table.deviceFor('I')) << "the hold's look still has it";
        {
            const DriveTable::ScanHold nested(table);
            EXPECT_TRUE(table.deviceFor('I'));
        }
        EXPECT_EQ(table.scanCount(), before);
    }
    EXPECT_FALSE(table.deviceFor('I')) << "the next question after the hold looks again";
    EXPECT_EQ(table.scanCount(), before + 1);
}

// What a volume's medium holds, as a stick formatted FAT32 would tell it; counts its reads.
class CountingVolumeReader final : public VolumeReader {
public:
    int reads = 0;
    VolumeContents contentsOf(const std::string&, bool withSpace) override {
        ++reads;
        VolumeContents contents;
        contents.fileSystem = ProbedFileSystem{"vfat", "FAT32", "STICK", "1A2B-3C4D"};
        if (withSpace) {
            contents.space = FileSystemSpace{8 << 20, 3 << 20};
        }
        return contents;
    }
};

// The engine asks a volume's label and file system, its size and its free space in turn, and
// the disk service answers all three to one request: one read of the medium answers them,
// until an unmount or the format library's release may have changed what it holds.
TEST(DriveTableRules, TheEnginesThreeQuestionsReadTheMediumOnce) {
    MachineCopy machine("desktop");
    auto reader = std::make_shared<CountingVolumeReader>();
    DriveTable table(pathsFor(machine.root()), DriveTableScope::EveryVolume, nullptr, reader);
    // I is the USB disk without partitions, not mounted.
    ASSERT_EQ(byPath(table, "/dev/sdb")->letter, 'I');
    const int drive = 'I' - 'A' + 1;

    const VolumeFacts facts = table.volumeFacts('I');
    EXPECT_EQ(reader->reads, 1) << "the service's answer to one volume request";
    ASSERT_TRUE(facts.information);
    EXPECT_TRUE(facts.information->volumeName == u"STICK");
    EXPECT_TRUE(facts.information->fileSystemName == u"FAT32");
    EXPECT_EQ(facts.totalBytes, 8 << 20);
    EXPECT_EQ(facts.freeBytes, 3 << 20);

    {
        // A run of clvra-format as root: the engine's round before the format, its drive check,
        // then the format library's release, which its writes follow.
        const DriveTable::ScanHold oneScan(table);
        reader->reads = 0;
        table.totalBytes(drive);
        table.volumeInformation(u"I:\\");
        table.openExclusive(u"\\\\.\\I:");
        table.freeBytes(drive);
        EXPECT_EQ(reader->reads, 1);
        table.releaseForExclusiveUse('I');
        table.volumeInformation(u"I:\\");
        table.totalBytes(drive);
        table.freeBytes(drive);
        EXPECT_EQ(reader->reads, 2) << "read again after the release, once";
    }
    // Outside a hold each question looks anew, as the Windows calls answer live.
    reader->reads = 0;
    table.totalBytes(drive);
    table.totalBytes(drive);
    EXPECT_EQ(reader->reads, 2);
}

TEST(MountTable, ParsesEscapesAndSkipsMalformedLines) {
    std::vector<MountEntry> mounts = parseMountInfo(
        "40 27 8:1 / /media/u/MY\\040STICK rw shared:9 master:2 - vfat /dev/sda1 rw,uid=1000\n"
        "garbage line\n"
        "41 27 8:2 / relative rw - vfat /dev/sda2 rw\n"
        "42 27 8:3 / /mnt/x rw\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/u/MY STICK");
    EXPECT_EQ(mounts[0].devNumber, "8:1");
    EXPECT_EQ(mounts[0].fsType, "vfat");
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    EXPECT_TRUE(isAtOrBelow("/media/a/b", "/media"));
    EXPECT_FALSE(isAtOrBelow("/mediax", "/media"));
    EXPECT_TRUE(isAtOrBelow("/x", "/"));
}

}  // namespace
}  // namespace calvora::storage
