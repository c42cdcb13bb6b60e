// Formatting by drive letter, as clvra-format does on Windows: what refuses a drive before
// anything is touched, the question, and a run through the engine on a scripted library.
#include "clvra_format/letter_drives.h"

#include "clvra_format/drive_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/fake/fake_format_library.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_volumes.h"

namespace calvora::tools {
namespace {

using platform::DriveTypeCode;
using platform::fake::CallbackStep;

// A temporary file standing in for stdout or stderr.
class CapturedFile {
public:
    // std::tmpfile may return null, and the fixture's SetUp stops the test then; the deleter only
    // runs for a file that was opened.
    CapturedFile() : m_file(std::tmpfile(), &std::fclose) {}
    std::FILE* get() const { return m_file.get(); }
    // Flushes and rewinds before reading, so each call returns everything written so far. Calling
    // it twice in one expression, as the failure messages below do, gives the same text both
    // times.
    std::string text() const {
        std::fflush(get());
        std::rewind(get());
        std::string all;
        char buffer[512];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, get())) {
            all.append(buffer, count);
        }
        return all;
    }

private:
    // Closing the file also removes it, as tmpfile files are.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
};

// Five scripted drives, a format library whose callbacks follow library.script, and run(), which
// pushes a command line through parsing and formatLetterDrive with C: as the system drive.
class LetterDrivesTest : public ::testing::Test {
protected:
    LetterDrivesTest() {
        // Sizes are shifts: 100LL << 30 is 100 GiB, which sizeText shows as "100.0 GiB". E keeps
        // the type add gives it, which the list test shows as removable.
        volumes.add('C', u"SYSTEM", u"NTFS", 100LL << 30, 50LL << 30).type = DriveTypeCode::Fixed;
        volumes.add('D', u"DATA", u"NTFS", 200LL << 30, 10LL << 30).type = DriveTypeCode::Fixed;
        volumes.add('E', u"STICK", u"FAT32", 64LL << 20, 60LL << 20);
        // F has an empty label, which the list prints as "-".
        volumes.add('F', u"", u"CDFS", 700LL << 20, 0).type = DriveTypeCode::CdRom;
        volumes.add('R', u"RAM", u"FAT", 16LL << 20, 16LL << 20).type = DriveTypeCode::RamDisk;
        // A format that reports 50% and 100% and succeeds, so a default run ends in kExitFormatted
        // with "100%" on err.
        library.script = {CallbackStep::progress(50), CallbackStep::progress(100),
                          CallbackStep::finished(true)};
        // Progress goes to err and the report to out, each captured on its own.
        io.out = out.get();
        io.err = err.get();
    }
    void SetUp() override {
        ASSERT_NE(out.get(), nullptr);
        ASSERT_NE(err.get(), nullptr);
    }

    // The question callback records each question and returns answer, so a test both sees what was
    // asked and decides the reply. The parse must succeed, since its options are dereferenced
    // right after.
    int run(std::vector<std::string> arguments) {
        ParseResult parsed = parseFormatOptions(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        return formatLetterDrive(*parsed.options, {binding, volumes, clock, codePages}, 'C', io,
                                 [this](const std::string& what) {
                                     asked.push_back(what);
                                     return answer;
                                 });
    }

    platform::fake::FakeVolumes volumes;
    platform::fake::FakeFormatLibrary library;
    platform::fake::FakeSystemInfo system;
    platform::fake::FakeClock clock;
    platform::fake::FakeCodePages codePages;
    engine::FmifsBinding binding{library, system};
    CapturedFile out;
    CapturedFile err;
    FormatRunIo io;
    std::vector<std::string> asked;
    bool answer = true;
};

// C is refused even with allowFixed because it is the system drive passed as the fourth argument.
// D needs allowFixed, removable E and RAM disk R need nothing, and a CD-ROM or a missing letter is
// refused outright.
TEST_F(LetterDrivesTest, RefusesEveryDriveItMustNotTouch) {
    struct Case {
        char letter;
        bool allowFixed;
        const char* refusal;  // nullptr: may be formatted
    };
    const Case cases[] = {
        {'C', false, "C:\\ holds the running system and is never formatted"},
        {'C', true, "C:\\ holds the running system and is never formatted"},
        {'D', false, "D:\\ is a fixed drive; pass --allow-fixed to format it"},
        {'D', true, nullptr},
        {'E', false, nullptr},
        {'R', false, nullptr},
        {'F', true, "F:\\ (cdrom) is not a drive that can be formatted"},
        {'G', true, "there is no drive G: (see clvra-format --list)"},
    };
    for (const Case& c : cases) {
        const auto refusal = letterRefusal(volumes, c.letter, 'C', c.allowFixed);
        // A row with no refusal is compared as "", and the letter and flag are printed to tell a
        // failing row apart.
        EXPECT_EQ(refusal.value_or(""), c.refusal ? c.refusal : "") << c.letter << c.allowFixed;
    }
}

TEST_F(LetterDrivesTest, FormatsARemovableDriveAndPrintsTheReport) {
    // No --fs is given, so the default FAT32 is used. The question names root, type, size and file
    // system.
    EXPECT_EQ(run({"--label", "DEMO", "E:"}), kExitFormatted);
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, u"E:\\");
    EXPECT_EQ(library.formatExCalls[0].fileSystemName, u"FAT32");
    EXPECT_EQ(library.formatExCalls[0].label, u"DEMO");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "E:\\ (removable, 64.0 MiB) as FAT32");
    // The report goes to out and the progress to err.
    EXPECT_NE(out.text().find("USB DISK REPORT"), std::string::npos) << out.text();
    EXPECT_NE(err.text().find("100%"), std::string::npos) << err.text();
}

TEST_F(LetterDrivesTest, NothingIsTouchedWhenRefusedOrNotConfirmed) {
    // Every run here stops before the library is loaded or a device opened: a declined question, a
    // fixed drive without --allow-fixed, the system drive even with it, and a target that is no
    // drive letter, which is a usage error.
    answer = false;
    EXPECT_EQ(run({"E:"}), kExitFailed);
    // Checked before the later runs add to err.
    EXPECT_NE(err.text().find("not formatted"), std::string::npos);
    EXPECT_EQ(run({"--yes", "D"}), kExitFailed);
    EXPECT_EQ(run({"--yes", "--allow-fixed", "C:\\"}), kExitFailed);
    EXPECT_EQ(run({"--yes", "image.img"}), kExitUsage);
    EXPECT_TRUE(library.loadCalls.empty());
    EXPECT_TRUE(library.formatExCalls.empty());
    EXPECT_TRUE(volumes.openedDevices.empty());
}

TEST_F(LetterDrivesTest, YesSkipsTheQuestionAndAFailedFormatIsExitCode1) {
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    // A lower-case letter is accepted. --yes asks nothing, and a format that finishes with false
    // still calls FormatEx once but exits 1.
    EXPECT_EQ(run({"--yes", "e"}), kExitFailed);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(library.formatExCalls.size(), 1u);
}

TEST_F(LetterDrivesTest, ADriveInUseIsExitCode2) {
    // The drive check comes before the library: a drive in use gives exit code 2 and no format
    // call.
    volumes.drives['E'].inUse = true;
    EXPECT_EQ(run({"--yes", "E:"}), kExitDriveCheck);
    EXPECT_TRUE(library.formatExCalls.empty());
}

TEST_F(LetterDrivesTest, ListsEveryDriveWithItsTypeLabelAndSize) {
    listLetterDrives(volumes, codePages, out.get());
    const std::string text = out.text();
    // Columns follow driveListLine's widths: "fixed" padded to 9, "SYSTEM" to 11, "NTFS" to 6, and
    // the size right-aligned in 10, so "100.0 GiB" gets one leading space.
    EXPECT_NE(text.find("C:  fixed      SYSTEM       NTFS     100.0 GiB\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("E:  removable  STICK        FAT32     64.0 MiB\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("F:  cdrom      -            CDFS     700.0 MiB\n"), std::string::npos)
        << text;
}

}  // namespace
// A label that holds a line break and an escape sequence forges no drive line and drives no
// terminal: --list shows it escaped, on the drive's own line.
TEST(DriveListLine, ControlCharactersInALabelAreShownEscaped) {
    const std::string line =
        calvora::tools::driveListLine('E', calvora::platform::DriveTypeCode::Removable,
                                      "A\nZ:  fixed\x1b]0;x\x07", "FAT32", 64 * 1024 * 1024);
    // The line feed, escape and bell come out as the texts \x0a, \x1b and \x07, so the line stays
    // single and "E:" still opens it.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_NE(line.find("A\\x0aZ:  fixed\\x1b]0;x\\x07"), std::string::npos) << line;
    EXPECT_TRUE(line.starts_with("E:  ")) << line;
}

}  // namespace calvora::tools

namespace calvora::tools {
namespace {

TEST_F(LetterDrivesTest, AFullFormatShowsSpeedAndTimeLeftAQuickOneDoesNot) {
    // A second passes between two progress events: 10 % of 64 MiB a second.
    platform::fake::FakeMonotonicClock ticking;
    // Each clock read moves a second on, so two progress events lie one second apart.
    ticking.step = std::chrono::seconds(1);
    io.clock = &ticking;
    library.script = {CallbackStep::progress(0), CallbackStep::progress(10),
                      CallbackStep::progress(20), CallbackStep::finished(true)};
    // A quick format prints plain percentages, with no speed and no time left.
    EXPECT_EQ(run({"--yes", "--quick", "E:"}), kExitFormatted);  // FAT32 over FAT32
    EXPECT_EQ(err.text(), "0%\n10%\n20%\n");

    // A fresh capture keeps the full run's progress apart from the quick run's.
    CapturedFile fullErr;
    io.err = fullErr.get();
    // Without --quick the format is full. 10% of 64 MiB is 6,710,886 bytes in one second, shown as
    // 6.7 MB/s, and the remaining 80% at that pace takes 8 seconds, so less than a minute. The 0%
    // line has no earlier event to measure from.
    EXPECT_EQ(run({"--yes", "--fs", "NTFS", "E:"}), kExitFormatted);
    EXPECT_EQ(fullErr.text(),
              "0%\n10%  6.7 MB/s, less than a minute left\n"
              "20%  6.7 MB/s, less than a minute left\n");
}

}  // namespace
}  // namespace calvora::tools
