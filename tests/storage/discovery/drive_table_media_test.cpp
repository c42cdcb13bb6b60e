// The drive table on real media: image files made with the mkfs tools, and (as root) a loop
// device of our own, checked against what the file-system tools report.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "loop_sticks.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/fs_space.h"
#include "test_shell.h"

// posix_spawnp below passes this test's own environment to the sleep child, so its PATH lookup of
// "sleep" works as in the shell.
extern char** environ;

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::discovery;
namespace {
namespace fs = std::filesystem;

using calvora::testing::haveTool;
using calvora::testing::LoopSticks;
using calvora::testing::runCommand;
using calvora::testing::shell;

// Returns the first capture group of pattern as an unsigned number, for example 4096 from "4096
// bytes per cluster" with R"((\d+) bytes per cluster)". With no match it records a non-fatal
// failure and returns 0, so the test goes on and the later size checks fail as well.
std::uint64_t number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        ADD_FAILURE() << "no " << pattern << " in:\n" << text;
        return 0;
    }
    return std::stoull(match[1].str());
}

// The used clusters ntfs-3g reports for the mounted image; empty without root (FUSE) or
// ntfs-3g.
std::optional<std::uint64_t> ntfsUsedClusters(const fs::path& image, std::uint64_t total) {
    // The mount point sits next to the image, named after it with ".mnt", so it lands in the
    // fixture's folder.
    fs::path mountPoint = image.string() + ".mnt";
    fs::create_directories(mountPoint);
    int status = -1;
    // ntfs-3g is only tried as root with the tool installed; otherwise status stays -1 and the
    // caller gets nothing.
    if (::geteuid() == 0 && haveTool("ntfs-3g")) {
        status = runCommand("ntfs-3g " + image.string() + " " + mountPoint.string()).status;
    }
    if (status != 0) {
        return std::nullopt;
    }
    struct statvfs info {};
    ::statvfs(mountPoint.c_str(), &info);
    shell("umount " + mountPoint.string());
    // f_bfree is read before the unmount; the result is the caller's total minus that free count,
    // computed after the volume is gone.
    return total - info.f_bfree;
}

// Gives each test its own LoopSticks folder and makes sparse image files in it.
class MediaTest : public ::testing::Test {
protected:
    // The images live in the loop sticks' folder: a loop device goes only over one of them.
    MediaTest() : m_folder(m_sticks.folder()) {}

    // Creates or truncates the file, then extends it to bytes, so the image reads as zeros; for
    // example 64ull << 20 gives 67108864 bytes.
    fs::path image(const std::string& name, std::uintmax_t bytes) {
        fs::path path = m_folder / name;
        std::ofstream(path).close();
        fs::resize_file(path, bytes);
        return path;
    }

    // Declared before m_folder on purpose: members are initialised in declaration order, and the
    // constructor reads m_sticks.folder() to set m_folder.
    LoopSticks m_sticks{"calvora-media"};
    fs::path m_folder;
};

// One mkfs run and the name and label the table must then report for it.
struct FileSystemCase {
    const char* tool;
    const char* mkfs;  // %s: the image
    const char* name;  // as Windows reports it
    const char16_t* label;
};

TEST_F(MediaTest, ImageFilesReportNameLabelAndSpaceLikeTheTools) {
    const FileSystemCase cases[] = {
        {"mkfs.fat", "mkfs.fat -F 12 -n FLOPPY %s", "FAT", u"FLOPPY"},
        {"mkfs.fat", "mkfs.fat -F 16 -n SIXTEEN %s", "FAT", u"SIXTEEN"},
        {"mkfs.fat", "mkfs.fat -F 32 -n THIRTYTWO %s", "FAT32", u"THIRTYTWO"},
        {"mkfs.exfat", "mkfs.exfat -L 'Müll Ä' %s", "exFAT", u"Müll Ä"},
        {"mkntfs", "mkntfs -q -F -L Daten %s", "NTFS", u"Daten"},
    };
    DriveTable table;
    for (const FileSystemCase& c : cases) {
        SCOPED_TRACE(c.mkfs);
        if (!haveTool(c.tool)) {
            GTEST_SKIP() << c.tool << " is not installed";
        }
        // Each image is 64 MiB; a name used twice is truncated and resized again by image().
        fs::path path = image(std::string(c.tool) + c.name + ".img", 64ull << 20);
        char command[256];
        // Puts the image path into the %s of the mkfs command.
        std::snprintf(command, sizeof command, c.mkfs, path.c_str());
        const auto made = runCommand(command);
        ASSERT_EQ(made.status, 0) << made.output;

        AttachResult attached = table.attach(path.string());
        ASSERT_TRUE(attached.ok()) << attached.error;
        // Builds the drive root in its Windows form, for example u"E:\\".
        std::u16string root = {static_cast<char16_t>(attached.letter), u':', u'\\'};
        std::optional<VolumeInformation> information = table.volumeInformation(root);
        ASSERT_TRUE(information);
        EXPECT_EQ(information->fileSystemName,
                  std::u16string(c.name, c.name + std::char_traits<char>::length(c.name)));
        EXPECT_EQ(information->volumeName, c.label);

        // totalBytes and freeBytes take 1-based drive numbers: 'A' is 1, so 'E' is 5.
        int drive = attached.letter - 'A' + 1;
        std::string name = c.name;
        std::uint64_t cluster = 0, total = 0, used = 0;
        if (name == "FAT" || name == "FAT32") {
            // With -n fsck.fat only reads; -v prints the cluster size and a "used/total clusters"
            // line, and both numbers come from that one line.
            std::string check = shell("fsck.fat -n -v " + path.string());
            cluster = number(check, R"((\d+) bytes per cluster)");
            used = number(check, R"((\d+)/\d+ clusters)");
            total = number(check, R"(\d+/(\d+) clusters)");
        } else if (name == "exFAT") {
            std::string dump = shell("dump.exfat " + path.string());
            cluster = number(dump, R"(Cluster size:\s+(\d+))");
            total = number(dump, R"(Total Clusters:\s+(\d+))");
            used = total - number(dump, R"(Free Clusters:\s+(\d+))");
        } else {
            // ntfsinfo gives no free count here, so used is only filled in later from the ntfs-3g
            // mount.
            std::string info = shell("ntfsinfo -m " + path.string());
            cluster = number(info, R"(Cluster Size:\s+(\d+))");
            total = number(info, R"(Volume Size in Clusters:\s+(\d+))");
        }
        // The expected size is clusters times cluster size, for example 16000 clusters of 4096
        // bytes give 65536000.
        EXPECT_EQ(table.totalBytes(drive), static_cast<std::int64_t>(total * cluster));
        if (name == "NTFS") {
            std::optional<std::uint64_t> ntfsUsed = ntfsUsedClusters(path, total);
            if (!ntfsUsed) {
                std::cout << "[  SKIPPED ] NTFS free space: checking it needs root and ntfs-3g\n";
                // Skips only the free-space check; NTFS is the last case, so this also ends the
                // loop.
                continue;
            }
            used = *ntfsUsed;
        }
        EXPECT_EQ(table.freeBytes(drive), static_cast<std::int64_t>((total - used) * cluster));
    }
}

// An all-zero image has no file system: attaching it works, but there is no volume information and
// both sizes are -1.
TEST_F(MediaTest, BlankImageIsLikeARawVolume) {
    DriveTable table;
    AttachResult attached = table.attach(image("blank.img", 8ull << 20).string());
    ASSERT_TRUE(attached.ok()) << attached.error;
    std::u16string root = {static_cast<char16_t>(attached.letter), u':', u'\\'};
    EXPECT_FALSE(table.volumeInformation(root));
    EXPECT_EQ(table.totalBytes(attached.letter - 'A' + 1), -1);
    EXPECT_EQ(table.freeBytes(attached.letter - 'A' + 1), -1);
    // Nothing holds it: exclusive use is granted.
    std::u16string device = u"\\\\.\\";
    device += static_cast<char16_t>(attached.letter);
    device += u':';
    EXPECT_TRUE(table.openExclusive(device));
}

// Checks that the free space counted from the FAT equals the count mkfs.fat wrote into FSInfo.
TEST_F(MediaTest, Fat32WithoutFreeCountIsCountedFromTheFat) {
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    fs::path path = image("fat32.img", 64ull << 20);
    shell("mkfs.fat -F 32 " + path.string());
    std::optional<FileSystemSpace> before = readOnDiskSpace(path.string());
    ASSERT_TRUE(before);
    // FSInfo sector 1, free count at byte 488: "unknown".
    {
        // The stream is scoped so it closes and flushes before the image is read again.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // 512 + 488 = 1000 takes a 512-byte sector size for granted.
        file.seekp(512 + 488);
        file.write("\xFF\xFF\xFF\xFF", 4);
    }
    std::optional<FileSystemSpace> counted = readOnDiskSpace(path.string());
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->freeBytes, before->freeBytes);
    EXPECT_EQ(counted->totalBytes, before->totalBytes);
}

TEST(FileSystemSpace, GarbageBootSectorsAreRefused) {
    std::vector<std::uint8_t> disk(4096, 0);
    // Serves reads from the in-memory disk and fails any read that runs past its 4096 bytes.
    VolumeBytes read{disk.size(), [&](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
                         if (offset + size > disk.size()) {
                             return false;
                         }
                         std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(offset), size,
                                     data);
                         return true;
                     }};
    // Boot signature, but no sensible geometry (zero bytes per sector, then a FAT larger
    // than the volume).
    disk[510] = 0x55;
    disk[511] = 0xAA;
    EXPECT_FALSE(readFatSpace(read));
    // Little-endian boot sector fields: bytes 11 to 12 give 512 bytes per sector, byte 13 one
    // sector per cluster, bytes 14 to 15 one reserved sector, byte 16 two FATs.
    disk[11] = 0x00, disk[12] = 0x02, disk[13] = 1, disk[14] = 1, disk[16] = 2;
    // 16 total sectors (bytes 19 to 20) against a FAT of 0xFFFF = 65535 sectors (bytes 22 to 23):
    // the FATs alone are far larger than the volume.
    disk[19] = 0x10, disk[22] = 0xFF, disk[23] = 0xFF;
    EXPECT_FALSE(readFatSpace(read));
    // Only the eight-byte name at offset 3 changes: the exFAT and NTFS readers must also refuse
    // these fields.
    std::copy_n("EXFAT   ", 8, disk.begin() + 3);
    EXPECT_FALSE(readExfatSpace(read));
    std::copy_n("NTFS    ", 8, disk.begin() + 3);
    EXPECT_FALSE(readNtfsSpace(read));
}

// A loop device on an image of our own, detached again whatever happens.
class LoopDeviceTest : public MediaTest {
protected:
    // Skips when loop devices cannot be made here; otherwise it formats a 16 MiB ext2 image
    // labelled LOOPY and attaches it.
    void SetUp() override {
        if (const std::string why = calvora::testing::loopSticksUnavailable({"mkfs.ext2"});
            !why.empty()) {
            GTEST_SKIP() << why;
        }
        m_image = image("loop.img", 16ull << 20);
        shell("mkfs.ext2 -q -L LOOPY " + m_image.string());
        m_device = m_sticks.attach(m_image.string());
        ASSERT_FALSE(m_device.empty());
        m_mountPoint = m_folder / "mnt";
        fs::create_directories(m_mountPoint);
    }
    // The reader child is killed first because it holds the device open; MNT_DETACH unmounts
    // lazily even if the volume is busy; then the loop devices are detached.
    void TearDown() override {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (!m_mountPoint.empty()) {
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        }
        m_sticks.detachAll();
    }

    bool mounted() const {
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        while (std::getline(in, line)) {
            // The spaces around the path stop a longer mount point that starts with it from
            // matching.
            if (line.find(" " + m_mountPoint.string() + " ") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    void mount() {
        ASSERT_EQ(::mount(m_device.c_str(), m_mountPoint.c_str(), "ext2", 0, nullptr), 0)
            << std::strerror(errno);
    }

    // Rescans first so a device attached after the table was built is found; returns 0 when it is
    // missing.
    char letter(DriveTable& table) {
        table.refresh();
        for (const VolumeDevice& device : table.drives()) {
            if (device.path == m_device) {
                return device.letter;
            }
        }
        ADD_FAILURE() << m_device << " is not in the table";
        return 0;
    }

    static std::u16string devicePath(char letter) {
        return std::u16string(u"\\\\.\\") + static_cast<char16_t>(letter) + u':';
    }

    // Starts "sleep seconds" with the device as its input; true once it holds the device.
    bool spawnReader(const char* seconds) {
        // The child opens the device as its standard input before exec, so it holds the device for
        // as long as sleep runs.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, m_device.c_str(), O_RDONLY, 0);
        char sleepName[] = "sleep";
        std::string duration = seconds;
        char* argv[] = {sleepName, duration.data(), nullptr};
        const int spawned = ::posix_spawnp(&m_child, "sleep", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        bool held = false;
        // Polls /proc/<pid>/fd up to 100 times, 10 ms apart (about one second), until a descriptor
        // links to the device; it does not poll at all if the spawn failed.
        for (int i = 0; spawned == 0 && i < 100 && !held; ++i) {
            std::error_code error;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(m_child) + "/fd", error)) {
                // The error_code overloads keep a process that has already exited from throwing.
                held = held || fs::read_symlink(fd.path(), error) == m_device;
            }
            ::usleep(10000);
        }
        return held;
    }

    fs::path m_image;
    std::string m_device;
    fs::path m_mountPoint;
    // Nonzero while a reader may still run; TearDown kills and reaps it.
    pid_t m_child = 0;
};

TEST_F(LoopDeviceTest, LoopDeviceIsARemovableDrive) {
    DriveTable table;
    char drive = letter(table);
    ASSERT_NE(drive, 0);
    EXPECT_EQ(table.driveType(std::string(1, drive) + ":\\"), DriveTypeCode::Removable);
    std::optional<VolumeInformation> information =
        table.volumeInformation(std::u16string{static_cast<char16_t>(drive), u':', u'\\'});
    ASSERT_TRUE(information);
    EXPECT_EQ(information->fileSystemName, u"ext2");
    EXPECT_EQ(information->volumeName, u"LOOPY");
    // Attaching the loop device or its image answers the same drive.
    EXPECT_EQ(table.attach(m_device).letter, drive);
    EXPECT_EQ(table.attach(m_image.string()).letter, drive);
}

TEST_F(LoopDeviceTest, MountedWithOpenFilesIsInUseWithoutThemIsUnmounted) {
    mount();
    DriveTable table;
    char drive = letter(table);
    ASSERT_NE(drive, 0);
    ASSERT_EQ(table.deviceFor(drive)->mountPoints, std::vector<std::string>{m_mountPoint.string()});
    // While mounted, the total equals what statvfs reports: f_blocks × f_frsize.
    EXPECT_EQ(table.totalBytes(drive - 'A' + 1), [&] {
        struct statvfs info {};
        ::statvfs(m_mountPoint.c_str(), &info);
        return static_cast<std::int64_t>(info.f_blocks * info.f_frsize);
    }());

    // An open file on the mounted volume makes it busy: openExclusive must refuse and leave it
    // mounted.
    int open = ::open((m_mountPoint / "busy.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(open, 0);
    EXPECT_FALSE(table.openExclusive(devicePath(drive)));
    EXPECT_TRUE(mounted());
    ::close(open);

    // Once the file is closed, openExclusive unmounts the volume to get it.
    EXPECT_TRUE(table.openExclusive(devicePath(drive)));
    EXPECT_FALSE(mounted());
    EXPECT_TRUE(table.deviceFor(drive)->mountPoints.empty());
    // Unmounted, the size comes from the device itself (here: ext2, which is not read).
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::Granted);
}

TEST_F(LoopDeviceTest, HeldOpenByAnotherProgramIsInUse) {
    DriveTable table;
    char drive = letter(table);
    ASSERT_NE(drive, 0);
    EXPECT_TRUE(table.openExclusive(devicePath(drive)));

    // Another program reads the device.
    ASSERT_TRUE(spawnReader("60"));
    EXPECT_FALSE(table.openExclusive(devicePath(drive)));
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    // Reset so TearDown does not kill or reap it again.
    m_child = 0;
    EXPECT_TRUE(table.openExclusive(devicePath(drive)));

    // This process holds it exclusively itself.
    int exclusive = ::open(m_device.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(exclusive, 0);
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::InUse);
    ::close(exclusive);
}

// Searching every process for another holder takes longer than a quick format's tool: within
// one run (one scan) the engine's drive check and the format library's release that follows it
// search once, unless a volume was unmounted between them; outside a run each looks anew.
TEST_F(LoopDeviceTest, ARunLooksForOtherHoldersOnce) {
    DriveTable table;
    const char drive = letter(table);
    ASSERT_NE(drive, 0);
    {
        // Inside the hold, openExclusive and the release that follows share one search for
        // holders.
        const DriveTable::ScanHold oneScan(table, DriveTable::ScanHold::From::LastScan);
        const std::size_t before = table.holderLookCount();
        EXPECT_TRUE(table.openExclusive(devicePath(drive)));
        EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::Granted);
        EXPECT_EQ(table.holderLookCount(), before + 1);
    }
    const std::size_t before = table.holderLookCount();
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::Granted);
    ASSERT_TRUE(spawnReader("60"));
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::InUse);
    // Outside a hold each release searches anew: two calls, two searches.
    EXPECT_EQ(table.holderLookCount(), before + 2);
}

// udev or a scan of all drives opens a fresh medium for a moment; that is not a user.
TEST_F(LoopDeviceTest, AProgramThatLetsGoWithinAMomentIsNotInUse) {
    DriveTable table;
    char drive = letter(table);
    ASSERT_NE(drive, 0);
    // The reader holds the device when openExclusive is called and lets go after 0.3 s; success
    // means a holder that soon lets go is waited out.
    ASSERT_TRUE(spawnReader("0.3"));
    EXPECT_TRUE(table.openExclusive(devicePath(drive)));
    ::waitpid(m_child, nullptr, 0);
    m_child = 0;
}

// A FUSE mount's own daemon holds the device; another program holding it too makes the
// volume in use, and then nothing is unmounted.
TEST_F(LoopDeviceTest, AFuseMountHeldRawByAnotherProgramStaysMounted) {
    if (!haveTool("mkntfs") || !haveTool("ntfs-3g")) {
        GTEST_SKIP() << "ntfs-3g is not installed";
    }
    shell("mkntfs -Q -F -q -L FUSED " + m_sticks.ours(m_device));
    const int status = runCommand("ntfs-3g " + m_device + " " + m_mountPoint.string()).status;
    // Without FUSE or a visible mount the test cannot tell the daemon's hold from another
    // program's.
    if (status != 0 || !mounted()) {
        GTEST_SKIP() << "ntfs-3g could not mount here (no FUSE?)";
    }
    DriveTable table;
    char drive = letter(table);
    ASSERT_NE(drive, 0);

    // A second holder besides the ntfs-3g daemon: the release must refuse without unmounting.
    ASSERT_TRUE(spawnReader("60"));
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::InUse);
    EXPECT_TRUE(mounted()) << "a refused drive stays mounted as it was";

    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    m_child = 0;
    // Now only the mount's own daemon holds it: that is no other user.
    EXPECT_EQ(table.releaseForExclusiveUse(drive), ExclusiveUse::Granted);
    EXPECT_FALSE(mounted());
}

// An ordinary user may not write the device: that is no permission, not "in use", and a
// mounted volume stays mounted.
TEST_F(LoopDeviceTest, AnOrdinaryUserHasNoPermission) {
    mount();
    // The check runs in a forked child so only that child drops its rights; the parent stays root
    // for TearDown.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            // _exit skips the fixture destructors and gtest in the child, so it neither unmounts
            // nor detaches. Exit codes: 3 could not drop rights, 2 device not found, 1 wrong
            // answer, 0 NoPermission.
            _exit(3);
        }
        DriveTable own;
        for (const VolumeDevice& device : own.drives()) {
            if (device.path == m_device) {
                _exit(own.releaseForExclusiveUse(device.letter) == ExclusiveUse::NoPermission ? 0
                                                                                              : 1);
            }
        }
        _exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Refusing for lack of permission must not unmount the volume.
    EXPECT_TRUE(mounted());
}

}  // namespace
}  // namespace calvora::storage
