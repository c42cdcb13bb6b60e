// FormatDisk end to end on the fakes: the report, the arguments the library gets, the refusals.
#include <algorithm>

#include "engine/report_texts.h"
#include "engine_fixture.h"
#include "platform/ascii_case.h"

namespace calvora::engine::testing {
namespace {

using platform::fake::CallbackStep;

constexpr std::int64_t kMiB = 1024 * 1024;

// E starts as OLDNAME, FAT32, 64 MiB with 60 MiB free. The fake library plays the script step by
// step through the engine's callbacks. After a format it re-adds E with the requested label and
// file system and 63 MiB free, so the closing drive block differs from the opening one.
class FormatDiskTest : public EngineFixture {
protected:
    FormatDiskTest() {
        volumes.add('E', u"OLDNAME", u"FAT32", 64 * kMiB, 60 * kMiB);
        library.script = {CallbackStep::progress(50), CallbackStep::output("Writing FAT\r\n"),
                          CallbackStep::progress(100), CallbackStep::code(1),
                          CallbackStep::finished(true)};
        // The library relabels the drive, as a real format does.
        library.onFormatted = [this](const platform::FormatExArguments& arguments) {
            volumes.add('E', arguments.label, arguments.fileSystemName, 64 * kMiB, 63 * kMiB);
        };
    }
};

TEST_F(FormatDiskTest, SuccessfulFormatWritesTheWholeReport) {
    // Media type 0, file system 2 (paired with FAT32 in the quick-format cases), a quick format
    // and cluster size 0. The label data reaches the library as DATA, which is what the closing
    // block shows.
    EXPECT_TRUE(engine.FormatDisk("E:\\", 0, 2, "data", true, 0));
    // The space lines print the free bytes: 60 MiB is 62914560 and 63 MiB is 66060288. The
    // library's line loses its CRLF, and only the progress steps reach the progress list.
    const std::vector<std::string> expected = {
        "===========================================",
        "          USB DISK REPORT            ",
        "===========================================",
        "Date: 2026.12.11.",
        "Time: 14:03:22",
        "",
        "<<   Drive   >>",
        "Volume Label  : OLDNAME",
        "File System  : FAT32",
        "Volume Space  :  E:\\62914560",
        "",
        "14:03:22: Starting to Format Drive ...    ",
        "Writing FAT",
        "14:03:22: Created : OK   ",
        "14:03:22: Finished : OK  ",
        "",
        "<<   Drive   >>",
        "Volume Label  : DATA",
        "File System  : FAT32",
        "Volume Space  :  E:\\66060288",
        "",
        "===========================================",
        "",
        "===========================================",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(progress, (std::vector<std::int32_t>{50, 100}));
    EXPECT_EQ(ActiveFormatter, &engine);
}

// A stick's label and a tool's line reach terminals and logs: control characters in them are
// shown as \x escapes, so they can neither drive the terminal nor forge a line; printable text
// keeps its bytes.
TEST_F(FormatDiskTest, ControlCharactersFromTheStickAreShownEscaped) {
    // The label holds a newline, an ESC sequence, a BEL and a backspace, mixed with printable
    // text.
    volumes.add('E', u"A\nZ:  fixed\x1b]0;T\x07\b", u"FAT32", 64 * kMiB, 60 * kMiB);
    library.script = {CallbackStep::output("mkfs says \x1b[2Jcleared\r\n"),
                      CallbackStep::finished(false)};
    engine.FormatDisk("E:\\", 0, 2, "data", true, 0);
    ASSERT_GE(lines.size(), 13u);
    // Each control byte becomes \x and two lowercase hex digits, so newline is \x0a and backspace
    // \x08; ]0;T stays as it is.
    EXPECT_EQ(lines[7], "Volume Label  : A\\x0aZ:  fixed\\x1b]0;T\\x07\\x08");
    // The trailing CRLF ends the line and is removed rather than escaped.
    EXPECT_EQ(lines[12], "mkfs says \\x1b[2Jcleared");
    // Every byte of every line is checked: nothing below 0x20 and no 0x7F.
    for (const std::string& line : lines) {
        for (char c : line) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
        }
    }
}

TEST_F(FormatDiskTest, BlankDriveWritesTheUnformattedReport) {
    volumes.drives.erase('E');  // size -1: cannot be queried
    engine.FormatDisk("E:\\", 0, 2, "data", true, 0);
    // The blank report uses its own heading, names the root in place of label and file system, and
    // shows the label as none.
    const std::vector<std::string> head = {
        "===========================================",
        "               USB DISK REPORT            ",
        "===========================================",
        "Date: 2026.12.11.",
        "Time: 14:03:22",
        "",
        "<<  Appears to be Unformatted or No Drive   >>",
        "Drive : E:\\",
        "Volume Label  : none ",
        "",
        "14:03:22: Starting to Format Drive ...    ",
    };
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    // Handed to the library anyway, as a full format.
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    // A quick format was asked for, yet the blank drive is passed as a full one.
    EXPECT_EQ(library.formatExCalls[0].quickFormat, 0u);
}

// A drive this process was refused (its administrator's password dismissed) may answer as a
// blank one: the report tells what could be learnt of it and why it was refused, and neither
// the exclusive open nor the library is tried.
TEST_F(FormatDiskTest, ARefusedDriveIsNeitherBlankNorInUse) {
    const std::string refusal =
        "Administrator rights are needed to format E:\\ (/dev/sdb1): the authorization was "
        "refused or dismissed. Nothing was written.";
    struct Case {
        const char* what;
        bool known;  // what udev found on it stands in for the medium's label and size
        std::vector<std::string> drive;
    };
    const Case cases[] = {
        {"label and size known", true, {"Volume Label  : DATA", "File System  : FAT32"}},
        {"nothing known", false, {"Drive : E:\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty lines, calls and opens, so its checks see only its own run.
        lines.clear();
        library.formatExCalls.clear();
        volumes.openedDevices.clear();
        volumes.drives.erase('E');
        if (c.known) {
            // In the known case the label and file system are there while the free space is -1.
            volumes.add('E', u"DATA", u"FAT32", 64 * kMiB, -1);
        }
        volumes.drives['E'].refusal = refusal;
        EXPECT_FALSE(engine.FormatDisk("E:\\", 0, 2, "data", true, 0));
        std::vector<std::string> expected = {
            "===========================================",
            "          USB DISK REPORT            ",
            "===========================================",
            "Date: 2026.12.11.",
            "Time: 14:03:22",
            "",
            "<<   Drive   >>",
        };
        // The report stops right after the drive lines with the refusal text; no start line is
        // written.
        expected.insert(expected.end(), c.drive.begin(), c.drive.end());
        expected.push_back(refusal);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(engine.LastMessage, refusal);
        EXPECT_TRUE(volumes.openedDevices.empty());
        EXPECT_TRUE(library.formatExCalls.empty());
    }
}

TEST_F(FormatDiskTest, FailedFormatEndsWithoutClosingBlock) {
    library.script = {CallbackStep::progress(10), CallbackStep::output("mkfs.fat: no space"),
                      CallbackStep::finished(false)};
    // The script finishes unsuccessfully, so the report ends on the failure line and FormatDone
    // stays false.
    EXPECT_FALSE(engine.FormatDisk("E:\\", 0, 2, "DATA", false, 0));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "14:03:22: Unable to Finish !    ");
    EXPECT_FALSE(engine.FormatDone);
}

TEST_F(FormatDiskTest, PassesArgumentsInTheLibrarysForm) {
    // The lower-case root is passed in capitals. The byte 0xE9 reaches the library as U+00E9,
    // unchanged, since only a to z are upper-cased.
    engine.FormatDisk("e:\\", 1, 0, "data\xE9x", false, 4096);
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    const platform::FormatExArguments& arguments = library.formatExCalls[0];
    EXPECT_EQ(arguments.root, u"E:\\");
    EXPECT_EQ(arguments.mediaFlag, 8u);
    EXPECT_EQ(arguments.fileSystemName, u"NTFS");
    // Only a to z are upper-cased.
    EXPECT_EQ(arguments.label, u"DATA\u00E9X");
    EXPECT_EQ(arguments.clusterSize, 4096u);
    // The library is loaded by name, exactly once.
    EXPECT_EQ(library.loadCalls, (std::vector<std::string>{"fmifs.dll"}));
}

TEST_F(FormatDiskTest, ClusterSizeFilter) {
    // Powers of two from 512 to 65536 pass through and 0 stays 0. Anything else, including 256,
    // 131072 and negatives, is passed as 0.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {0, 0},       {512, 512},     {1024, 1024},   {2048, 2048},   {4096, 4096},
        {8192, 8192}, {16384, 16384}, {32768, 32768}, {65536, 65536}, {3000, 0},
        {131072, 0},  {-4096, 0},     {256, 0}};
    for (const auto& [given, passed] : cases) {
        library.formatExCalls.clear();
        engine.FormatDisk("E:\\", 0, 2, "X", false, given);
        ASSERT_EQ(library.formatExCalls.size(), 1u);
        EXPECT_EQ(library.formatExCalls[0].clusterSize, passed) << given;
    }
}

// One case sets the volume's file system and size, the file system code asked for, whether quick
// was requested, and the quickFormat value the library must get.
struct QuickCase {
    const char* name;
    std::u16string driveFileSystem;
    std::int64_t driveSize;
    std::uint8_t requested;
    bool quickRequested;
    std::uint32_t expectedQuick;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const QuickCase& c, std::ostream* os) {
    *os << c.name;
}

class QuickFormatRuleTest : public FormatDiskTest,
                            public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickFormatRuleTest, QuickOnlyOnTheSameFileSystem) {
    const QuickCase& c = GetParam();
    // The size is used as both total and free space.
    volumes.add('E', u"OLD", c.driveFileSystem, c.driveSize, c.driveSize);
    engine.FormatDisk("E:\\", 0, c.requested, "NEW", c.quickRequested, 0);
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].quickFormat, c.expectedQuick);
}

// Quick is passed only when it was requested, the volume's name equals the library's name in
// exactly the same letters, and the size is above 100 bytes. exFAT is the one volume spelling that
// matches the library's EXFAT.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickFormatRuleTest,
    ::testing::Values(QuickCase{"same_fs", u"FAT32", 64 * kMiB, 2, true, 0xFFFFFFFFu},
                      QuickCase{"same_fs_not_asked", u"FAT32", 64 * kMiB, 2, false, 0},
                      QuickCase{"other_fs", u"FAT32", 64 * kMiB, 0, true, 0},
                      // An exFAT volume reports "exFAT"; the library is asked for "EXFAT".
                      QuickCase{"exfat", u"exFAT", 64 * kMiB, 3, true, 0xFFFFFFFFu},
                      QuickCase{"exfat_in_other_letters", u"EXFAT", 64 * kMiB, 3, true, 0},
                      QuickCase{"fat32_in_other_letters", u"fat32", 64 * kMiB, 2, true, 0},
                      QuickCase{"fat_vs_fat32", u"FAT", 64 * kMiB, 2, true, 0},
                      QuickCase{"ntfs", u"NTFS", 64 * kMiB, 0, true, 0xFFFFFFFFu},
                      QuickCase{"blank_100_bytes", u"FAT32", 100, 2, true, 0},
                      QuickCase{"formatted_101_bytes", u"FAT32", 101, 2, true, 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

// At 100 bytes the drive counts as blank and at 101 as formatted, so the blank case is sizes up to
// 100.
TEST_F(FormatDiskTest, HundredByteDriveGetsBlankReportAndHundredOneTheNormal) {
    volumes.add('E', u"OLD", u"FAT32", 100, 0);
    engine.FormatDisk("E:\\", 0, 2, "NEW", true, 0);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[1], report::kHeadingBlank);
    lines.clear();
    volumes.add('E', u"OLD", u"FAT32", 101, 0);
    engine.FormatDisk("E:\\", 0, 2, "NEW", true, 0);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[1], report::kHeadingFormatted);
}

// Media types above 1 and file systems above 3 are refused before anything else. The report is one
// line, nothing is opened and the library is never called.
TEST_F(FormatDiskTest, RefusedArgumentsWriteOneLineAndNeverCallTheLibrary) {
    const struct {
        std::uint8_t mediaType;
        std::uint8_t fileSystem;
        std::string line;
    } cases[] = {
        {2, 2, "Unknown Media Type  : 2"},
        {255, 2, "Unknown Media Type  : 255"},
        {0, 4, "Unknown File System  : 4"},
        {0, 255, "Unknown File System  : 255"},
    };
    for (const auto& c : cases) {
        lines.clear();
        EXPECT_FALSE(engine.FormatDisk("E:\\", c.mediaType, c.fileSystem, "X", true, 0));
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(library.formatExCalls.empty());
    EXPECT_TRUE(volumes.openedDevices.empty());
}

// Returns the text of an FmtChkException, or a marker when none was thrown; other exceptions pass
// through.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FmtChkException& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST_F(FormatDiskTest, BlankDriveWithBadRootRaisesBeforeAnyLine) {
    volumes.drives.erase('E');
    // For a blank drive the root is checked before any line, and the message has two spaces after
    // the colon.
    EXPECT_EQ(messageOf([&] { engine.FormatDisk("E", 0, 2, "X", false, 0); }),
              "Invalid Drive Specification  :  E");
    EXPECT_EQ(messageOf([&] { engine.FormatDisk("", 0, 2, "X", false, 0); }),
              "Invalid Drive Specification  :  ");
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(library.formatExCalls.empty());
}

TEST_F(FormatDiskTest, FormattedDriveWithBadRootRaisesFromTheDriveCheck) {
    // For a formatted drive the check comes after the 7 head lines, and its message has five
    // spaces, which tells the two checks apart.
    EXPECT_EQ(messageOf([&] { engine.FormatDisk("E", 0, 2, "X", false, 0); }),
              "Invalid Drive Specification  :     E");
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_TRUE(library.formatExCalls.empty());
}

TEST_F(FormatDiskTest, DriveCheckFailuresStopBeforeTheLibrary) {
    // In use: label and file system were read, then the exclusive open failed.
    volumes.drives['E'].inUse = true;
    EXPECT_EQ(messageOf([&] { engine.FormatDisk("E:\\", 0, 2, "X", false, 0); }),
              "Drive In Use  :         E:\\");
    // The 6 head lines, the Drive heading, the label and the file system, then the exclusive open
    // of \\.\E: fails.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6], "<<   Drive   >>");
    EXPECT_EQ(lines[7], "Volume Label  : OLDNAME");
    EXPECT_EQ(lines[8], "File System  : FAT32");
    EXPECT_EQ(volumes.openedDevices, std::vector<std::u16string>{u"\\\\.\\E:"});

    // A size but no queryable volume.
    lines.clear();
    // The drive still has a size but no volume information, so the check raises a time-stamped
    // Drive Not Found after the head.
    volumes.drives['E'].information.reset();
    EXPECT_EQ(messageOf([&] { engine.FormatDisk("E:\\", 0, 2, "X", false, 0); }),
              "14:03:22:Drive Not Found: E:\\");
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_TRUE(library.formatExCalls.empty());
    EXPECT_EQ(ActiveFormatter, nullptr);
}

TEST_F(FormatDiskTest, CheckDriveTakesTheRootAsPassed) {
    std::u16string fileSystem;
    // The root is used exactly as passed: neither E nor E\: is turned into E:\.
    EXPECT_EQ(messageOf([&] { engine.CheckDrive(u"E", true, fileSystem); }),
              "Invalid Drive Specification  :     E");
    EXPECT_EQ(messageOf([&] { engine.CheckDrive(u"E\\:", true, fileSystem); }),
              "Invalid Drive Specification  :     E\\:");
    // With the second argument false no device is opened, but the label and file system lines are
    // still written.
    EXPECT_TRUE(engine.CheckDrive(u"E:\\", false, fileSystem));
    EXPECT_EQ(fileSystem, u"FAT32");
    EXPECT_TRUE(volumes.openedDevices.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"Volume Label  : OLDNAME", "File System  : FAT32"}));
}

// A volume without a letter is formatted by its volume path root: the drive check, the space
// lines and the library take the root in capitals as they take "E:\", the in-use test opens the
// volume itself (the path without its final backslash), and a blank one gets the blank-drive
// report. A path that is not a whole volume path is refused as any bad root.
TEST_F(FormatDiskTest, AVolumeWithoutALetterIsFormattedByItsVolumePath) {
    const std::string id = "0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d";
    const std::string root = "\\\\?\\Volume{" + id + "}\\";
    const std::string upper = "\\\\?\\VOLUME{0A1B2C3D-4E5F-8A6B-9C7D-0E1F2A3B4C5D}\\";
    platform::fake::FakeVolume& volume = volumes.volumesWithoutLetter[id];
    volume.information = platform::VolumeInformation{u"BEYOND", u"FAT32"};
    volume.totalBytes = 64 * kMiB;
    volume.freeBytes = 60 * kMiB;
    library.onFormatted = [&](const platform::FormatExArguments&) { volume.freeBytes = 63 * kMiB; };

    EXPECT_TRUE(engine.FormatDisk(root, 0, 2, "data", true, 0));
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, std::u16string(upper.begin(), upper.end()));
    EXPECT_NE(library.formatExCalls[0].quickFormat, 0u) << "the same file system: quick";
    // The in-use check opens the upper-cased path without its final backslash.
    EXPECT_EQ(volumes.openedDevices,
              std::vector<std::u16string>{std::u16string(upper.begin(), upper.end() - 1)});
    const std::vector<std::string> expectedSpace = {"Volume Space  :  " + upper + "62914560",
                                                    "Volume Space  :  " + upper + "66060288"};
    std::vector<std::string> space;
    for (const std::string& line : lines) {
        if (line.starts_with("Volume Space")) {
            space.push_back(line);
        }
    }
    EXPECT_EQ(space, expectedSpace);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Volume Label  : BEYOND"), lines.end());

    // Blank: the unformatted report names the volume path.
    lines.clear();
    // A size of -1 makes the volume blank, as an erased letter does.
    volume.totalBytes = -1;
    engine.FormatDisk(root, 0, 2, "data", true, 0);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[7], "Drive : " + upper);

    // Anything short of a whole volume path is a bad root, before any line or library call.
    lines.clear();
    library.formatExCalls.clear();
    for (const std::string& bad :
         std::vector<std::string>{"\\\\?\\Volume{../../x}\\", "\\\\?\\Volume{" + id + "}\\x",
                                  "\\\\?\\GLOBALROOT\\Device\\Harddisk0\\"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(messageOf([&] { engine.FormatDisk(bad, 0, 2, "X", false, 0); }),
                  "Invalid Drive Specification  :  " + platform::asciiUpperCase(bad));
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(library.formatExCalls.empty());
}

TEST_F(FormatDiskTest, CancelThroughEitherEventStopsTheLibrary) {
    library.script = {CallbackStep::progress(10), CallbackStep::output("zeroing"),
                      CallbackStep::progress(20), CallbackStep::progress(30),
                      CallbackStep::finished(true)};
    // Cancelling on the second progress call stops the library after three steps: progress 10, the
    // output and progress 20.
    cancelAtProgress = 2;
    EXPECT_FALSE(engine.FormatDisk("E:\\", 0, 2, "X", false, 0));
    EXPECT_TRUE(library.stoppedByCallback);
    EXPECT_EQ(library.stepsPlayed, 3u);

    progress.clear();
    cancelAtProgress = 0;
    lines.clear();
    // The 13th line is the library's text, after the head and the start line.
    cancelAtLine = 13;
    EXPECT_FALSE(engine.FormatDisk("E:\\", 0, 2, "X", false, 0));
    EXPECT_TRUE(library.stoppedByCallback);
    EXPECT_EQ(library.stepsPlayed, 2u);
}

TEST_F(FormatDiskTest, WithoutHandlersTheFormatRunsToItsEnd) {
    // With no handlers, nothing can ask to stop, so every step of the script plays.
    engine.onInfoEvent = nullptr;
    engine.onProgressEvent = nullptr;
    EXPECT_TRUE(engine.FormatDisk("E:\\", 0, 2, "X", true, 0));
    EXPECT_FALSE(library.stoppedByCallback);
    EXPECT_EQ(library.stepsPlayed, library.script.size());
}

TEST_F(FormatDiskTest, FormatDoneIsClearedAtEveryStart) {
    EXPECT_TRUE(engine.FormatDisk("E:\\", 0, 2, "X", true, 0));
    // This script never finishes, so the second run fails even though the first one succeeded.
    library.script = {CallbackStep::progress(10)};
    EXPECT_FALSE(engine.FormatDisk("E:\\", 0, 2, "X", true, 0));
}

}  // namespace
}  // namespace calvora::engine::testing
