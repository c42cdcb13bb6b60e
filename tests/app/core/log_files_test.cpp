// The program log, the log folder, the day log, its Hungarian rewrite and the copy onto a
// drive, on real folders.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/report_translation.h"
#include "workflow_fixture.h"

namespace calvora::app::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CRLF pairs and bytes above 0x7F come back exactly as
// stored; a file that cannot be opened reads as an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Binary mode keeps the given line ends untranslated, and the default output mode truncates, so an
// existing file ends up holding exactly these bytes.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using LogFilesTest = WorkflowTest;

TEST_F(LogFilesTest, TheProgramLogHoldsExactlyTheNineHeaderLines) {
    // The old content is longer than the header is not, and ends in extra blank lines, so the
    // exact match below fails if the header is appended or written over the start while leaving a
    // tail.
    writeBytes(location.programLogPath(), "an earlier, longer program log\r\n\r\n\r\n");
    ASSERT_TRUE(logs.writeProgramLogHeader("1.0.0.0"));
    // The framing rule is 36 '=' characters; with it the expected text is nine CRLF-ended lines
    // (rule, title, rule, five information lines, rule), and the trailing spaces are part of each
    // line's bytes.
    const std::string rule(36, '=');
    EXPECT_EQ(readBytes(location.programLogPath()),
              rule + "\r\n" + "         CALVORA         \r\n" + rule + "\r\n" +
                  "Version : 1.0.0.0      \r\n"
                  "Web : https://calvora.example       \r\n"
                  "mail : info(a)calvora.example       \r\n"
                  "Country : European Union            \r\n"
                  "(c) 2026 The Calvora authors        \r\n" +
                  rule + "\r\n");
}

TEST_F(LogFilesTest, ClearingTheLogFolderDeletesItsFilesAndKeepsSubfolders) {
    const fs::path folder = temp.path() / "log";
    writeBytes(folder / "2026.12.10.log", "yesterday");
    writeBytes(folder / "notes.txt", "anything");
    fs::create_directory(folder / "kept");
    writeBytes(folder / "kept" / "inside.log", "stays");

    // Only plain files at the top of the folder go; a subfolder and everything inside it stay.
    logs.ClearLogFolder();

    EXPECT_FALSE(fs::exists(folder / "2026.12.10.log"));
    EXPECT_FALSE(fs::exists(folder / "notes.txt"));
    EXPECT_EQ(readBytes(folder / "kept" / "inside.log"), "stays");

    // An empty folder is made anew; a missing one stays missing.
    fs::remove_all(folder / "kept");
    // The folder now holds nothing, and clearing it must leave it in place as a folder.
    logs.ClearLogFolder();
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove(folder);
    // With the folder gone, clearing must not bring it back.
    logs.ClearLogFolder();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LogFilesTest, TheDayLogsNameIsTheShortDateMadeSafeForAFileName) {
    const std::pair<std::string, std::string> names[] = {
        {"2014.06.10.", "2014.06.10.log"}, {"11.12.2026", "11.12.2026log"},
        {"2026-12-11", "2026-12-11log"},   {"12/11/2026", "12-11-2026log"},
        {"11\\12:2026", "11-12-2026log"},  {"*?\"<>|\t", "-------log"},
    };
    for (const auto& [date, name] : names) {
        EXPECT_EQ(dayLogName(date), name) << date;
    }
}

TEST_F(LogFilesTest, SavingTheDayLogMakesTheMissingFolderAndWritesAnsiLinesWithCrLf) {
    // Removing the log folder first makes saveDayLog responsible for creating it.
    fs::remove_all(temp.path() / "log");
    // With slashes in the date, the file name follows the dash rule tested above.
    clock.date = "12/11/2026";
    // The empty middle line still gets its own CRLF, and each UTF-16 character is stored as one
    // byte, as the expected bytes show.
    ASSERT_TRUE(logs.saveDayLog({u"Gr\u00f6\u00dfe", u"", u"Time: 14:03:22"}));
    EXPECT_EQ(readBytes(temp.path() / "log" / "12-11-2026log"),
              "Gr\xF6\xDF"
              "e\r\n\r\nTime: 14:03:22\r\n");
    // value_or with a marker keeps a missing log distinguishable from an empty one in the failure
    // message.
    EXPECT_EQ(logs.readDayLog().value_or("<none>"),
              "Gr\xF6\xDF"
              "e\r\n\r\nTime: 14:03:22\r\n");
    EXPECT_TRUE(logs.deleteDayLog());
    // Once the file is deleted, readDayLog gives an empty optional rather than an empty string.
    EXPECT_FALSE(logs.readDayLog());
}

TEST_F(LogFilesTest, TheRewritePairsKeepTheirLengthsExceptTheThreeLongerOnes) {
    // Old and new lengths in bytes, in order; "Drive : " now inserts its Hungarian text.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {4, 5},   {4, 4},   {12, 12}, {11, 13}, {8, 11},  {21, 21}, {17, 17}, {21, 21}, {32, 32},
        {46, 46}, {35, 35}, {23, 23}, {22, 22}, {15, 15}, {15, 15}, {22, 22}, {19, 19}, {32, 32},
        {23, 23}, {16, 16}, {18, 18}, {24, 24}, {27, 27}, {24, 24}, {15, 15}};
    const auto pairs = hungarianReportPairs();
    // The table has 25 entries, so any added or removed pair fails here before the per-pair
    // checks.
    ASSERT_EQ(pairs.size(), std::size(lengths));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].oldText.size(), lengths[i].first) << i << ": " << pairs[i].oldText;
        EXPECT_EQ(pairs[i].newText.size(), lengths[i].second) << i << ": " << pairs[i].oldText;
        // Three pairs grow (indexes 0, 3 and 4), but only index 4 is flagged as inserting.
        EXPECT_EQ(pairs[i].inserts, i == 4);
    }
}

TEST_F(LogFilesTest, TranslateReportRewritesEachReportLineAsTheOrderOfThePairsGives) {
    const std::pair<std::string, std::string> lines[] = {
        {"Date: 2026.12.11.", "D\xE1tum 2026.12.11."},
        {"Time: 14:03:22", "Id\xF5 : 14:03:22"},
        // The drive root stays.
        {"Drive : E:\\", "Meghajt\xF3 : E:\\"},
        // "Volume Label" is rewritten first, so the "none" pair finds nothing.
        {"Volume Label  : none ", "K\xF6tet C\xEDm     : none "},
        {"File System  : FAT32", "Rendszer F\xE1jl: FAT32"},
        {"Volume Space  :  E:\\62914560", "K\xF6tet Tartam  :  E:\\62914560"},
        {"14:03:22: Finished : OK  ", "14:03:22: Befejez\xE9s : OK "},
        {"Drive In Use  :         E:\\", "Meghajt\xF3 haszn\xE1latban : E:\\"},
        {"<<   Drive   >>", "<<  Meghajt\xF3 >>"},
        {"Writing FAT", "Writing FAT"},
    };
    std::string english, hungarian;
    for (const auto& [from, to] : lines) {
        english += from + "\r\n";
        hungarian += to + "\r\n";
    }
    // Each text is rewritten wherever it stands.
    english += english;
    hungarian += hungarian;
    // Language -1 and 0 must leave the file byte for byte; only 1 produces the rewritten text.
    for (int language : {-1, 0, 1}) {
        SCOPED_TRACE(language);
        // The file is written anew each round because the previous round may already have
        // rewritten it.
        writeBytes(dayLogPath(), english);
        logs.TranslateReport(language);
        EXPECT_EQ(readBytes(dayLogPath()), language <= 0 ? english : hungarian);
    }
}

// The library's own lines go first, whole lines only, line ends kept; the pairs follow and do
// not reach into a line already rewritten.
TEST_F(LogFilesTest, TranslateReportRewritesTheLinesItIsGivenBeforeThePairs) {
    // The callback answers only for an exact whole line; returning nullopt hands the line on to
    // the built-in pairs.
    const auto translate = [](std::string_view line) -> std::optional<std::string> {
        if (line == "Drive : gone") {
            return std::string("Meghajt\xF3 elt\xFBnt");
        }
        return std::nullopt;
    };
    // The last line has no line end, so a whole-line match must also work at the end of the file;
    // the blank line between must survive as a bare CRLF.
    writeBytes(dayLogPath(), "Drive : gone\r\nDrive : E:\\\r\n\r\nDrive : gone");
    logs.TranslateReport(1, translate);
    EXPECT_EQ(readBytes(dayLogPath()),
              "Meghajt\xF3 elt\xFBnt\r\nMeghajt\xF3 : E:\\\r\n\r\nMeghajt\xF3 elt\xFBnt");
    writeBytes(dayLogPath(), "Drive : gone\r\n");
    logs.TranslateReport(0, translate);
    // With language 0 not even the callback's lines are rewritten.
    EXPECT_EQ(readBytes(dayLogPath()), "Drive : gone\r\n");
}

TEST_F(LogFilesTest, TranslateReportWithoutADayLogChangesNothing) {
    logs.TranslateReport(1);
    // No day log exists here, and the rewrite must not create an empty one.
    EXPECT_FALSE(fs::exists(dayLogPath()));
}

class CopyLogsTest : public LogFilesTest {
protected:
    // The constructor body runs after the members below are initialised, so drive is ready when
    // its folder is made.
    CopyLogsTest() {
        fs::create_directory(drive);
        writeBytes(location.programLogPath(), "program log");
    }
    fs::path drive = temp.path() / "stick";
    // Declared after drive, so it is built from an already initialised path; the trailing '/'
    // marks it as a folder root.
    std::string root = drive.string() + "/";
};

TEST_F(CopyLogsTest, AFreshDriveGetsBothFoldersWithTheirLogs) {
    writeBytes(dayLogPath(), "today's report");
    logs.CopyLogsToDrive(root);
    EXPECT_EQ(readBytes(drive / "$CLVRA$.DIR" / "2026.12.11.log"), "today's report");
    EXPECT_EQ(readBytes(drive / "$LOG$.DIR" / "clvra.log"), "program log");
    // No hidden attribute here, and no dot name instead.
    EXPECT_EQ(fs::directory_iterator(drive)->path().filename().string()[0], '$');
}

TEST_F(CopyLogsTest, ExistingFoldersGetTheDayLogAgainButNotTheProgramLog) {
    fs::create_directory(drive / "$CLVRA$.DIR");
    fs::create_directory(drive / "$LOG$.DIR");
    writeBytes(drive / "$CLVRA$.DIR" / "2026.12.11.log", "an older report of the day");
    writeBytes(dayLogPath(), "today's report");
    logs.CopyLogsToDrive(root);
    EXPECT_EQ(readBytes(drive / "$CLVRA$.DIR" / "2026.12.11.log"), "today's report");
    // When the log folder already exists the program log is not copied again, while the day log
    // overwrites its older copy.
    EXPECT_TRUE(fs::is_empty(drive / "$LOG$.DIR"));
}

TEST_F(CopyLogsTest, WithoutARunTheFoldersAreStillMade) {
    logs.CopyLogsToDrive(root);
    // With no day log to copy, the day folder is still created but stays empty.
    EXPECT_TRUE(fs::is_empty(drive / "$CLVRA$.DIR"));
    EXPECT_EQ(readBytes(drive / "$LOG$.DIR" / "clvra.log"), "program log");
}

TEST_F(CopyLogsTest, ADriveWhoseFilesCannotBeReachedIsLeftAlone) {
    platform::fake::FakeDriveRootFolders roots;
    roots.roots['E'] = root;
    // 'F' has no root in the fake, so nothing may be created on the drive.
    logs.CopyLogsToDrive(roots, 'F');
    EXPECT_TRUE(fs::is_empty(drive));
    logs.CopyLogsToDrive(roots, 'E');
    EXPECT_TRUE(fs::is_directory(drive / "$LOG$.DIR"));
}

// Closing writes only where the user may write: a drive mounted read-only, or one of another
// user's, gets nothing.
TEST_F(CopyLogsTest, ADriveTheUserCannotWriteToIsLeftAlone) {
    const bool asRoot = ::geteuid() == 0;
    // Root may write into any folder: only a read-only mount stops it.
    if (asRoot) {
        // A read-only tmpfs mounted over the drive folder is what stops root; errno explains a
        // mount failure.
        ASSERT_EQ(::mount("calvora-test", drive.c_str(), "tmpfs", MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    } else {
        // Without owner write permission the folder cannot be written by its owner.
        fs::permissions(drive, fs::perms::owner_read | fs::perms::owner_exec);
    }
    platform::fake::FakeDriveRootFolders roots;
    roots.roots['E'] = root;
    writeBytes(dayLogPath(), "today's report");
    logs.CopyLogsToDrive(roots, 'E');
    // Read before the mount or permission is undone, because afterwards the drive is writable
    // again; undoing comes before the check so the temp folder can be removed whatever the
    // outcome.
    const bool untouched = fs::is_empty(drive);
    if (asRoot) {
        ::umount(drive.c_str());
    } else {
        fs::permissions(drive, fs::perms::owner_all);
    }
    EXPECT_TRUE(untouched);
}

}  // namespace
}  // namespace calvora::app::testing
