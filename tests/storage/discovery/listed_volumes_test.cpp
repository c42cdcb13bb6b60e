// What the drive list shows of a stick: what udev found on it, without opening a medium udev
// has read, also as root; where no udevd runs, each medium is read once per plug.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_udev_database.h"
#include "fixture_machine.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/listed_volumes.h"

namespace calvora::storage::discovery {
namespace {
namespace fs = std::filesystem;

// I is the USB disk /dev/sdb of the desktop machine, with no partitions.
constexpr std::int64_t kSdbBytes = 3907029168LL * 512;
constexpr int kDriveI = 'I' - 'A' + 1;

// The medium reads, counted; what the medium gives is the test's.
struct CountingMedium {
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    std::shared_ptr<VolumeFacts> facts = std::make_shared<VolumeFacts>();
    VolumeFacts operator()(char) const {
        ++*reads;
        return *facts;
    }
};

// One refresh of the drive list: the letters, then each entry's name and size.
void refresh(ListedVolumes& volumes) {
    volumes.logicalDrives();
    volumes.volumeInformation(u"I:\\");
    volumes.totalBytes(kDriveI);
}

TEST(ListedVolumes, AStickUdevHasReadIsShownAsUdevFoundItWithoutOpeningTheMedium) {
    auto udev = std::make_shared<FakeUdevDatabase>();
    udev->records["8:16"] = {
        {"ID_FS_TYPE", "vfat"}, {"ID_FS_VERSION", "FAT32"}, {"ID_FS_LABEL", "DATA"}};
    DriveTable table(pathsFor(desktopMachine()), DriveTableScope::EveryVolume, udev);
    CountingMedium medium;
    medium.facts->information = platform::VolumeInformation{u"OLD", u"FAT32"};
    ListedVolumes volumes(table, udev, medium, pathsFor(desktopMachine()).sysRoot);
    for (int n = 0; n < 3; ++n) {
        refresh(volumes);
    }
    const std::optional<platform::VolumeInformation> information =
        volumes.volumeInformation(u"I:\\");
    ASSERT_TRUE(information);
    EXPECT_TRUE(information->volumeName == u"DATA");
    EXPECT_TRUE(information->fileSystemName == u"FAT32");
    EXPECT_EQ(volumes.totalBytes(kDriveI), kSdbBytes);
    EXPECT_EQ(*medium.reads, 0);

    // A blank stick udev has read: nothing to show, and still no read.
    udev->records["8:16"] = {{"ID_BUS", "usb"}};
    EXPECT_FALSE(volumes.volumeInformation(u"I:\\"));
    EXPECT_EQ(volumes.totalBytes(kDriveI), -1);
    EXPECT_EQ(*medium.reads, 0);
}

TEST(ListedVolumes, WithoutUdevdEachMediumIsReadOncePerPlugNotPerRefresh) {
    // A copy of the machine whose disk can be written to and given another medium.
    const fs::path machine = copyOfDesktopMachine("calvora-listed-volumes");
    auto udev = std::make_shared<FakeUdevDatabase>();
    DriveTable table(pathsFor(machine), DriveTableScope::EveryVolume, udev);
    CountingMedium medium;
    medium.facts->information = platform::VolumeInformation{u"OLD", u"FAT32"};
    medium.facts->totalBytes = 1000;
    ListedVolumes volumes(table, udev, medium, pathsFor(machine).sysRoot);
    for (int n = 0; n < 3; ++n) {
        refresh(volumes);
    }
    EXPECT_EQ(*medium.reads, 1);
    EXPECT_TRUE(volumes.volumeInformation(u"I:\\")->volumeName == u"OLD");
    EXPECT_EQ(volumes.totalBytes(kDriveI), 1000);

    // A write to the disk (the window's own format) has it read anew, once.
    const fs::path stat = fs::canonical(machine / "sys" / "class" / "block" / "sdb") / "stat";
    std::ofstream(stat) << "100 0 800 20 1 0 8 4 0 30 24 0 0 0 0 0 0\n";
    medium.facts->information = platform::VolumeInformation{u"NEW", u"exFAT"};
    for (int n = 0; n < 3; ++n) {
        refresh(volumes);
    }
    EXPECT_EQ(*medium.reads, 2);
    EXPECT_TRUE(volumes.volumeInformation(u"I:\\")->volumeName == u"NEW");

    // Another medium in the slot (a new size) too.
    std::ofstream(stat.parent_path() / "size") << "31457280\n";
    for (int n = 0; n < 3; ++n) {
        refresh(volumes);
    }
    EXPECT_EQ(*medium.reads, 3);

    // Once udevd has read it, the medium is not read again.
    udev->records["8:16"] = {{"ID_FS_TYPE", "exfat"}, {"ID_FS_LABEL", "NEW"}};
    std::ofstream(stat) << "100 0 800 20 2 0 16 4 0 30 24 0 0 0 0 0 0\n";
    refresh(volumes);
    EXPECT_EQ(*medium.reads, 3);
    fs::remove_all(machine);
}

}  // namespace
}  // namespace calvora::storage::discovery
