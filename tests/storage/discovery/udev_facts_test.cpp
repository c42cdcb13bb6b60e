// What a user without the right to read a stick learns of it from the udev database and sysfs,
// and the drive list's layout marks, which never open a medium that udev has read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_udev_database.h"
#include "fixture_machine.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/libudev_database.h"

namespace calvora::storage::discovery {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kSdbBytes = 3907029168LL * 512;

TEST(UdevFacts, AStickTheUserMayNotReadIsToldByWhatUdevFound) {
    auto udev = std::make_shared<FakeUdevDatabase>();
    DriveTable table(pathsFor(desktopMachine()), DriveTableScope::EveryVolume, udev);
    ASSERT_EQ(table.deviceFor('I')->path, "/dev/sdb");

    struct Case {
        const char* what;
        UdevRecord record;  // empty: udev has no record of the device
        std::optional<platform::VolumeInformation> information;
        std::int64_t total;
    };
    const Case cases[] = {
        {"FAT32 with a label udev escaped",
         {{"ID_FS_TYPE", "vfat"},
          {"ID_FS_VERSION", "FAT32"},
          {"ID_FS_LABEL", "MY_DATA"},
          {"ID_FS_LABEL_ENC", "MY\\x20DATA"}},
         platform::VolumeInformation{u"MY DATA", u"FAT32"},
         kSdbBytes},
        {"exFAT with only the plain label",
         {{"ID_FS_TYPE", "exfat"}, {"ID_FS_LABEL", "BACKUP"}},
         platform::VolumeInformation{u"BACKUP", u"exFAT"},
         kSdbBytes},
        {"NTFS without a label",
         {{"ID_FS_TYPE", "ntfs"}},
         platform::VolumeInformation{u"", u"NTFS"},
         kSdbBytes},
        {"ext4: its name, and no size a format could use",
         {{"ID_FS_TYPE", "ext4"}, {"ID_FS_LABEL", "root"}},
         platform::VolumeInformation{u"root", u"ext4"},
         -1},
        {"a record without a file system: truly unformatted",
         {{"ID_BUS", "usb"}},
         std::nullopt,
         -1},
        {"no record at all (no udevd)", {}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        udev->records.clear();
        if (!c.record.empty()) {
            udev->records["8:16"] = c.record;
        }
        const std::optional<platform::VolumeInformation> information =
            table.volumeInformation(u"I:\\");
        ASSERT_EQ(information.has_value(), c.information.has_value());
        if (information) {
            EXPECT_TRUE(information->volumeName == c.information->volumeName);
            EXPECT_TRUE(information->fileSystemName == c.information->fileSystemName);
        }
        EXPECT_EQ(table.totalBytes('I' - 'A' + 1), c.total);
        // What is free only the file system knows: a format asks the disk service for it.
        EXPECT_EQ(table.freeBytes('I' - 'A' + 1), -1);
    }
}

TEST(UdevFacts, LabelsAsUdevEncodesThem) {
    EXPECT_EQ(udevLabel({{"ID_FS_LABEL_ENC", "A\\x2fB\\xc3\\xa1\\x"}}), "A/B\xc3\xa1\\x");
    EXPECT_EQ(udevLabel({{"ID_FS_LABEL", "PLAIN"}}), "PLAIN");
    EXPECT_EQ(udevLabel({}), "");
}

// The real database answers for a device udevd has processed, and nothing (not the kernel's
// few properties) for one it has not, so a missing record is never taken for an empty stick.
TEST(UdevFacts, LibudevAnswersOnlyForWhatUdevdProcessed) {
    LibudevDatabase database;
    EXPECT_FALSE(database.record("not a number").has_value());
    EXPECT_FALSE(database.record("4095:1048575").has_value());
    if (!fs::exists("/run/udev/control")) {
        // No udevd: every device is unprocessed, /dev/loop0 (7:0) among them.
        EXPECT_FALSE(database.record("7:0").has_value());
    }
}

// The medium reads of the layout marks, counted; a copy shares the count and the medium.
struct CountingReader {
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    std::shared_ptr<std::optional<DiskLayoutFacts>> facts =
        std::make_shared<std::optional<DiskLayoutFacts>>();
    std::optional<DiskLayoutFacts> operator()(const std::string&) const {
        ++*reads;
        return *facts;
    }
};

TEST(UdevFacts, RefreshingTheMarksNeverReadsAMediumUdevHasRead) {
    auto udev = std::make_shared<FakeUdevDatabase>();
    udev->records["8:0"] = {{"ID_PART_TABLE_TYPE", "gpt"}};
    udev->records["8:1"] = {{"ID_PART_TABLE_TYPE", "gpt"}};  // no file system udev knows
    udev->records["8:16"] = {{"ID_FS_TYPE", "iso9660"}};
    DriveTable table(pathsFor(desktopMachine()), DriveTableScope::EveryVolume, udev);
    CountingReader reader;
    StickLayouts layouts(table, udev, reader, pathsFor(desktopMachine()).sysRoot);
    for (int refresh = 0; refresh < 3; ++refresh) {
        EXPECT_EQ(layouts.oddLayout('H'), "a partition table with no recognisable file system");
        EXPECT_EQ(layouts.oddLayout('I'), "an ISO 9660 image on the whole disk");
    }
    EXPECT_EQ(*reader.reads, 0);

    udev->records["8:1"] = {{"ID_FS_TYPE", "vfat"}};
    EXPECT_EQ(layouts.oddLayout('H'), "");  // one FAT volume filling the stick
    EXPECT_EQ(*reader.reads, 0);
}

TEST(UdevFacts, WithoutUdevdEachMediumIsReadOncePerPlug) {
    // A copy of the machine whose disk can be given another medium.
    const fs::path machine = copyOfDesktopMachine("calvora-udev-facts");
    auto udev = std::make_shared<FakeUdevDatabase>();
    DriveTable table(pathsFor(machine), DriveTableScope::EveryVolume, udev);
    CountingReader reader;
    *reader.facts =
        DiskLayoutFacts{4'000'000'000, "", "dos", {{0, 1'000'000, "vfat"}, {0, 1'000'000, "vfat"}}};
    StickLayouts layouts(table, udev, reader, pathsFor(machine).sysRoot);
    for (int refresh = 0; refresh < 3; ++refresh) {
        EXPECT_EQ(layouts.oddLayout('H'), "2 partitions");
    }
    EXPECT_EQ(*reader.reads, 1);

    // Another medium in the slot (a new size) is read anew, once.
    const fs::path size = fs::canonical(machine / "sys" / "class" / "block" / "sda") / "size";
    std::ofstream(size) << "31457280\n";
    (*reader.facts)->partitions.pop_back();
    (*reader.facts)->partitions.front().sizeBytes = 100;
    for (int refresh = 0; refresh < 3; ++refresh) {
        EXPECT_EQ(layouts.oddLayout('H'), "one partition on 0% of the medium");
    }
    EXPECT_EQ(*reader.reads, 2);

    // A write to the disk (a format that kept the table's shape) has it read anew, once.
    const fs::path stat = size.parent_path() / "stat";
    std::ofstream(stat) << "100 0 800 20 1 0 8 4 0 30 24 0 0 0 0 0 0\n";
    (*reader.facts)->partitions.front().fileSystem.clear();
    for (int refresh = 0; refresh < 3; ++refresh) {
        EXPECT_EQ(layouts.oddLayout('H'), "a partition table with no recognisable file system");
    }
    EXPECT_EQ(*reader.reads, 3);
    std::ofstream(stat) << "100 0 800 20 2 0 16 4 0 30 24 0 0 0 0 0 0\n";
    layouts.oddLayout('H');
    EXPECT_EQ(*reader.reads, 4);
    fs::remove_all(machine);
}

}  // namespace
}  // namespace calvora::storage::discovery
