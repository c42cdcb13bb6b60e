// What the library refuses whoever calls it, a stop before the first write, and labels in the
// OEM code page: each leaves the medium as the user would expect.
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "format_library_fixture.h"

namespace calvora::storage::testing {
using namespace calvora::platform;
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool haveAllTools() {
    return haveTool("mkfs.fat") && haveTool("mkfs.exfat") && haveTool("mkntfs");
}

// A medium holding a file system and data, so that any write shows.
std::string formattedImage(const std::string& path) {
    runCommand("mkfs.fat -F 32 -n KEEPME " + path);
    writeMarker(path, 40 * kMiB, "the user's data");
    return path;
}

// ---- Drives the library never formats, or only with the caller's permission ----

struct DriveRule {
    const char* name;
    DriveTypeCode type;
    bool onSystemDisk;
    bool allowFixed;
    const char* reason;  // empty: formatted
};

void PrintTo(const DriveRule& rule, std::ostream* out) {
    *out << rule.name;
}

class DriveRules : public FormatLibraryTest, public ::testing::WithParamInterface<DriveRule> {};

TEST_P(DriveRules, OnlyRemovableDrivesAndFixedOnesWhenAllowed) {
    const DriveRule& rule = GetParam();
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    const std::string path = addImage('E', 64 * kMiB);
    writeMarker(path, 0, "calvora start");
    const std::uint64_t before = contentHash(path);
    devices.devices['E'].type = rule.type;
    devices.devices['E'].onSystemDisk = rule.onSystemDisk;
    options.allowFixedDrives = rule.allowFixed;

    format('E', u"FAT32", u"RULES", true);

    if (*rule.reason == '\0') {
        EXPECT_TRUE(succeeded()) << texts();
        return;
    }
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find(rule.reason), std::string::npos) << texts();
    EXPECT_FALSE(sawCode(0)) << "progress means work was done";
    EXPECT_EQ(devices.releaseCalls, 0) << "nothing is released for a drive that is refused";
    EXPECT_EQ(contentHash(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DriveRules,
    ::testing::Values(
        DriveRule{"Removable", DriveTypeCode::Removable, false, false, ""},
        DriveRule{"FixedWithoutPermission", DriveTypeCode::Fixed, false, false, "is a fixed drive"},
        DriveRule{"FixedWhenAllowed", DriveTypeCode::Fixed, false, true, ""},
        DriveRule{"SystemDisk", DriveTypeCode::Removable, true, false,
                  "lies on the disk that holds the running system"},
        DriveRule{"SystemDiskEvenWithFixedAllowed", DriveTypeCode::Fixed, true, true,
                  "lies on the disk that holds the running system"},
        DriveRule{"CdDrive", DriveTypeCode::CdRom, false, true, "CD drive"},
        DriveRule{"UnknownDrive", DriveTypeCode::Unknown, false, true, "unknown kind"}),
    [](const ::testing::TestParamInfo<DriveRule>& info) { return info.param.name; });

// ---- Why the drive table would not release the volume ----

struct ReleaseRefusal {
    const char* name;
    ExclusiveUse answer;
    std::uint32_t code;
    const char* reason;
};

void PrintTo(const ReleaseRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class ReleaseRefusals : public FormatLibraryTest,
                        public ::testing::WithParamInterface<ReleaseRefusal> {};

TEST_P(ReleaseRefusals, EachAnswerHasItsOwnCodeAndText) {
    const ReleaseRefusal& refusal = GetParam();
    const std::string path = addImage('E', 64 * kMiB);
    writeMarker(path, 0, "calvora start");
    const std::uint64_t before = contentHash(path);
    devices.releaseAnswer = refusal.answer;

    format('E', u"FAT32", u"", false);

    EXPECT_EQ(finishedFlag(), false);
    EXPECT_TRUE(sawCode(refusal.code)) << texts();
    EXPECT_NE(texts().find(refusal.reason), std::string::npos) << texts();
    EXPECT_EQ(contentHash(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReleaseRefusals,
    ::testing::Values(ReleaseRefusal{"InUse", ExclusiveUse::InUse, 8, "is in use"},
                      ReleaseRefusal{"NoPermission", ExclusiveUse::NoPermission, 6,
                                     "No permission to write"},
                      ReleaseRefusal{"ReadOnly", ExclusiveUse::ReadOnly, 6, "write-protected"}),
    [](const ::testing::TestParamInfo<ReleaseRefusal>& info) { return info.param.name; });

TEST_F(FormatLibraryTest, NoPermissionIsNeverCalledInUse) {
    addImage('E', 64 * kMiB);
    devices.releaseAnswer = ExclusiveUse::NoPermission;
    format('E', u"FAT32", u"", false);
    EXPECT_FALSE(sawCode(8));
    EXPECT_EQ(texts().find("in use"), std::string::npos) << texts();
}

// ---- A whole disk with partitions ----

std::string partitioned(const std::string& path) {
    CommandResult made =
        runCommand("printf 'label: dos\\n,16M,c\\n,24M,83\\n' | sfdisk -q " + path);
    EXPECT_EQ(made.status, 0) << made.output;
    runCommand("mkfs.fat -F 16 --offset 2048 " + path + " 16384");
    writeMarker(path, 20 * kMiB, "data in the first partition");
    return path;
}

TEST_F(FormatLibraryTest, AnImageWithPartitionsIsRefusedNamingThem) {
    if (!haveAllTools() || !haveTool("sfdisk")) {
        GTEST_SKIP() << "the mkfs tools and sfdisk are needed";
    }
    const std::string path = partitioned(addImage('E', 64 * kMiB));
    const std::uint64_t before = contentHash(path);
    for (const std::u16string fileSystem : {u"FAT32", u"FAT", u"EXFAT", u"NTFS"}) {
        for (bool quick : {false, true}) {
            format('E', fileSystem, u"WHOLE", quick);
            EXPECT_EQ(finishedFlag(), false);
            EXPECT_FALSE(sawCode(0)) << "progress means work was done";
            EXPECT_NE(texts().find("dos partition table and 2 partitions"), std::string::npos)
                << texts();
            EXPECT_NE(texts().find("partition 1 (16.0 MiB), partition 2 (24.0 MiB)"),
                      std::string::npos)
                << texts();
            EXPECT_NE(texts().find("Choose one of its partitions"), std::string::npos);
            EXPECT_EQ(contentHash(path), before);
        }
    }
}

TEST_F(FormatLibraryTest, ALoopDeviceWithPartitionsIsRefusedNamingTheirDevices) {
    if (!isRoot() || !haveTool("sfdisk") || !haveTool("partx") || !haveTool("mkfs.fat")) {
        GTEST_SKIP() << "needs root (loop devices), sfdisk, partx and mkfs.fat";
    }
    const std::string loop = addLoopDevice('E', 64 * kMiB);
    ASSERT_FALSE(loop.empty());
    partitioned(loop);
    // This kernel may not read partition tables itself; where it does, partx adds nothing.
    runCommand("partx -a " + loopSticks().ours(loop));
    const std::uint64_t before = contentHash(loop);
    format('E', u"FAT32", u"WHOLE", false);
    runCommand("partx -d " + loop);
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find(loop + "p1 (16.0 MiB), " + loop + "p2 (24.0 MiB)"), std::string::npos)
        << texts();
    EXPECT_EQ(contentHash(loop), before);
}

TEST_F(FormatLibraryTest, AFileSystemOnTheWholeDiskIsNoPartitionTable) {
    if (!haveAllTools()) {
        GTEST_SKIP() << "the mkfs tools are not installed";
    }
    addImage('E', 64 * kMiB);
    for (const std::u16string fileSystem : {u"FAT", u"FAT32", u"EXFAT", u"NTFS"}) {
        format('E', fileSystem, u"AGAIN", false);
        ASSERT_TRUE(succeeded()) << texts();
        // Formatted now: the next run sees that file system's boot sector.
        format('E', fileSystem, u"AGAIN", true);
        EXPECT_TRUE(succeeded()) << texts();
    }
}

// ---- A stop before the first write ----

class StopBeforeAnyWrite : public FormatLibraryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopBeforeAnyWrite, LeavesTheMediumAsItWasAndSaysSo) {
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    const bool quick = GetParam();
    const std::string path = formattedImage(addImage('E', 64 * kMiB));
    const std::uint64_t before = contentHash(path);
    // The stop comes at the library's first word, as a Cancel right after the start line.
    answer = [](const CallbackEvent&) { return false; };

    format('E', u"FAT32", u"NEWLBL", quick);

    EXPECT_EQ(finishedFlag(), false);
    EXPECT_FALSE(sawCode(1));
    EXPECT_NE(texts().find("before anything was written: the drive is as it was"),
              std::string::npos)
        << texts();
    EXPECT_EQ(texts().find("fresh empty"), std::string::npos) << "nothing to rescue\n" << texts();
    EXPECT_EQ(contentHash(path), before);
    EXPECT_EQ(probe(path)["LABEL"], "KEEPME");
}

INSTANTIATE_TEST_SUITE_P(Formats, StopBeforeAnyWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Quick" : "Full";
                         });

// Every method of zeroing asks before its first piece: an image whose file system cannot
// punch holes, and a loop device.
TEST_F(FormatLibraryTest, AStopAtTheFirstProgressOfTheZerosWritesNothing) {
    if (!isRoot() || !haveTool("mkfs.fat")) {
        GTEST_SKIP() << "needs root (loop devices) and mkfs.fat";
    }
    for (ZeroMethod method : {ZeroMethod::Fastest, ZeroMethod::Writes}) {
        options.zeroMethod = method;
        const std::string loop = addLoopDevice('F', 64 * kMiB);
        ASSERT_FALSE(loop.empty());
        formattedImage(loop);
        const std::uint64_t before = contentHash(loop);
        int progressSeen = 0;
        // Goes past the library's own first word, and stops at the zeros' first progress.
        answer = [&](const CallbackEvent& event) {
            return !(event.code == 0 && ++progressSeen == 2);
        };
        format('F', u"FAT32", u"NEWLBL", false);
        EXPECT_NE(texts().find("before anything was written"), std::string::npos) << texts();
        EXPECT_EQ(contentHash(loop), before);
    }
}

// ---- Labels in the OEM code page ----

// The label in UTF-8: blkid hands a FAT label over in its raw OEM bytes, fatlabel decodes them
// (its code page 850 and our 437 agree on the letters used here).
std::string labelOf(const std::string& path, bool fat) {
    std::string label = fat ? runCommand("LC_ALL=C.UTF-8 fatlabel " + path).output
                            : runCommand("blkid -p -s LABEL -o value " + path).output;
    return label.substr(0, label.find('\n'));
}

// fsck.fat's findings, less the one dosfstools 4.2 makes of every label byte above 0x7F (it
// reads them as signed, as its mkfs.fat does).
std::string fatProblems(const std::string& path) {
    std::istringstream lines(runCommand("LC_ALL=C.UTF-8 fsck.fat -n " + path).output);
    std::string problems;
    std::string line;
    while (std::getline(lines, line)) {
        const bool expected = line.empty() || line.starts_with("fsck.fat ") ||
                              line == "Leaving filesystem unchanged." ||
                              line.find(" files, ") != std::string::npos ||
                              (line.starts_with("Volume label '") &&
                               line.ends_with("' stored in root directory is not valid.")) ||
                              line == "  Auto-removing label.";
        if (!expected) {
            problems += line + "\n";
        }
    }
    return problems;
}

struct AccentedLabel {
    const char* name;
    std::u16string fileSystem;
    std::uint64_t bytes;
    std::u16string label;
    const char* stored;  // as blkid reads it back (UTF-8)
};

void PrintTo(const AccentedLabel& label, std::ostream* out) {
    *out << label.name;
}

class AccentedLabels : public FormatLibraryTest,
                       public ::testing::WithParamInterface<AccentedLabel> {};

TEST_P(AccentedLabels, AreStoredAsTheUserTypedThem) {
    const AccentedLabel& c = GetParam();
    if (!haveAllTools()) {
        GTEST_SKIP() << "the mkfs tools are not installed";
    }
    const std::string path = addImage('E', c.bytes);
    const bool fat = c.fileSystem.starts_with(u"FAT");
    for (bool quick : {false, true}) {
        format('E', c.fileSystem, c.label, quick);
        ASSERT_TRUE(succeeded()) << texts();
        EXPECT_EQ(labelOf(path, fat), c.stored);
        if (fat) {
            EXPECT_EQ(fatProblems(path), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, AccentedLabels,
    ::testing::Values(AccentedLabel{"Fat12", u"FAT", 8 * kMiB, u"CAF\u00c9", "CAF\xc3\x89"},
                      AccentedLabel{"Fat16", u"FAT", 64 * kMiB, u"\u00c4\u00d6\u00dc",
                                    "\xc3\x84\xc3\x96\xc3\x9c"},
                      AccentedLabel{"Fat32", u"FAT32", 64 * kMiB, u"CAF\u00c9", "CAF\xc3\x89"},
                      // FAT keeps capitals, as Windows writes them.
                      AccentedLabel{"Fat32SmallAccent", u"FAT32", 64 * kMiB, u"CAF\u00e9",
                                    "CAF\xc3\x89"},
                      AccentedLabel{"ExFat", u"EXFAT", 16 * kMiB, u"CAF\u00c9", "CAF\xc3\x89"},
                      AccentedLabel{"Ntfs", u"NTFS", 16 * kMiB, u"CAF\u00c9", "CAF\xc3\x89"}),
    [](const ::testing::TestParamInfo<AccentedLabel>& info) { return info.param.name; });

// ---- A medium that changes size while the zeros go ----

struct ShrinkCase {
    const char* name;
    std::uint64_t shrunkTo;
    bool fits;  // a FAT32 of the planned kind still fits the smaller medium
};

void PrintTo(const ShrinkCase& c, std::ostream* out) {
    *out << c.name;
}

class ShrinkWhileZeroing : public FormatLibraryTest,
                           public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(ShrinkWhileZeroing, TheRescueIsPlannedForTheMediumAsItIsNow) {
    const ShrinkCase& c = GetParam();
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    options.zeroMethod = ZeroMethod::Writes;
    const std::string path = addImage('E', 64 * kMiB);
    bool shrunk = false;
    // The backing file is cut short, and the stop comes at the same moment.
    answer = [&](const CallbackEvent& event) {
        if (!shrunk && event.code == 0 && event.percent >= 10) {
            shrunk = ::truncate(path.c_str(), static_cast<off_t>(c.shrunkTo)) == 0;
            return false;
        }
        return true;
    };
    format('E', u"FAT32", u"SHRUNK", false);

    ASSERT_TRUE(shrunk);
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find("The drive now holds"), std::string::npos) << texts();
    CommandResult check = runCommand("fsck.fat -n " + path);
    if (c.fits) {
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(probe(path)["VERSION"], "FAT32");
    } else {
        EXPECT_NE(texts().find("No file system was written"), std::string::npos) << texts();
        EXPECT_NE(probe(path)["VERSION"], "FAT32") << "a FAT32 below its smallest size";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShrinkWhileZeroing,
                         ::testing::Values(ShrinkCase{"StillFits", 48 * kMiB, true},
                                           ShrinkCase{"TooSmallForFat32", 32 * kMiB, false}),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace calvora::storage::testing
