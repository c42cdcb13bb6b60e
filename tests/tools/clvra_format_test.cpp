// clvra-format as a user runs it: exit codes, stdout carrying exactly the disk report, and
// what it refuses, on image files and loop devices the test makes itself.
#include <fcntl.h>
#include <unistd.h>

#include "clvra_format_fixture.h"

namespace {

using calvora::tools::testing::ClvraFormatTest;
using calvora::tools::testing::ProgramRun;
using calvora::tools::testing::readFile;
using calvora::tools::testing::haveTool;
using calvora::tools::testing::shell;

// The size check comes first so that text.size() - end.size() cannot wrap around when text is
// shorter than end. An empty end matches any text.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Compares whole lines exactly, so leading and trailing spaces in the report count. It scans every
// captured stdout line and stops at the first match.
bool hasLine(const ProgramRun& run, const std::string& line) {
    for (const std::string& candidate : run.stdoutLines) {
        if (candidate == line) {
            return true;
        }
    }
    return false;
}

// The rule line that the tests below expect as both the first and the last line of every report.
const std::string kRule = "===========================================";

// The two runs share demo.img and must run in this order. The second run's report shows the DEMO
// label that the first run wrote, before it shows the new one.
TEST_F(ClvraFormatTest, TheMainJobFormatsANewImageAndPrintsTheReport) {
    ProgramRun first = run("--create 64M --label DEMO --yes demo.img");
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText << first.stderrText;
    // Requires at least 20 lines, so the fixed indices below and back() stay inside the vector.
    // ASSERT ends the test instead of indexing past the end.
    ASSERT_GE(first.stdoutLines.size(), 20u) << first.stdoutText;
    // A new image holds no file system yet: the blank-drive report.
    EXPECT_EQ(first.stdoutLines[0], kRule);
    EXPECT_EQ(first.stdoutLines[1], "               USB DISK REPORT            ");
    EXPECT_EQ(first.stdoutLines[6], "<<  Appears to be Unformatted or No Drive   >>");
    EXPECT_TRUE(first.stdoutLines[7].starts_with("Drive : ")) << first.stdoutLines[7];
    // Even for an image file, the drive line ends in the letter-colon-backslash form.
    EXPECT_TRUE(endsWith(first.stdoutLines[7], ":\\"));
    EXPECT_TRUE(hasLine(first, "Volume Label  : DEMO"));
    EXPECT_TRUE(hasLine(first, "File System  : FAT32"));
    EXPECT_EQ(first.stdoutLines.back(), kRule);
    // finished stays true once any line ends in ": Finished : OK  " (two trailing spaces). The
    // same pass checks that no stdout line ends in '%'.
    bool finished = false;
    for (const std::string& line : first.stdoutLines) {
        finished = finished || endsWith(line, ": Finished : OK  ");
        // Progress never reaches stdout.
        EXPECT_FALSE(endsWith(line, "%")) << line;
    }
    EXPECT_TRUE(finished) << first.stdoutText;
    // Progress goes to stderr. A "100%" there shows that it ran to its end.
    EXPECT_NE(first.stderrText.find("100%"), std::string::npos) << first.stderrText;
    // blkid reads the tags from the image itself, so this checks what is on disk and not only what
    // the report says.
    EXPECT_EQ(blkid(folder + "/demo.img", "LABEL"), "DEMO");
    EXPECT_EQ(blkid(folder + "/demo.img", "VERSION"), "FAT32");

    // Formatted now: the report of a drive with a file system, and a quick format.
    ProgramRun second = run("--fs fat32 --quick --label again --yes demo.img");
    ASSERT_EQ(second.exitCode, 0) << second.stdoutText << second.stderrText;
    // The header padding differs from the blank-drive report's header, so both headers are pinned
    // exactly.
    EXPECT_EQ(second.stdoutLines[1], "          USB DISK REPORT            ");
    EXPECT_EQ(second.stdoutLines[6], "<<   Drive   >>");
    EXPECT_EQ(second.stdoutLines[7], "Volume Label  : DEMO");
    EXPECT_EQ(second.stdoutLines[8], "File System  : FAT32");
    EXPECT_TRUE(hasLine(second, "Volume Label  : AGAIN"));
    EXPECT_EQ(blkid(folder + "/demo.img", "LABEL"), "AGAIN");
}

TEST_F(ClvraFormatTest, EveryFileSystemByName) {
    // Each file system runs only when its mkfs tool is found. EXFAT maps to mkfs.exfat, NTFS to
    // mkntfs, and anything else to mkfs.fat. A missing tool skips that pass instead of failing it.
    for (const char* fs : {"FAT", "EXFAT", "NTFS"}) {
        if (!haveTool(fs == std::string("EXFAT")  ? "mkfs.exfat"
                      : fs == std::string("NTFS") ? "mkntfs"
                                                  : "mkfs.fat")) {
            continue;
        }
        ProgramRun result =
            run(std::string("--fs ") + fs + " --create 32M --label ONE --yes one.img");
        EXPECT_EQ(result.exitCode, 0) << fs << result.stdoutText << result.stderrText;
        EXPECT_EQ(blkid(folder + "/one.img", "LABEL"), "ONE") << fs;
    }
}

TEST_F(ClvraFormatTest, BadUsageIs64AndPrintsNoReport) {
    // The cases are: an empty command line, an unknown file system, a refused cluster size, an
    // unknown size suffix, --list given a target, and an unknown option. Each must exit with 64,
    // leave stdout empty and print the usage text.
    for (const char* arguments : {"", "--fs HPFS demo.img", "--cluster 3000 demo.img",
                                  "--create 64Q demo.img", "--list E", "--bogus demo.img"}) {
        ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 64) << arguments;
        EXPECT_TRUE(result.stdoutText.empty()) << arguments;
        EXPECT_NE(result.stderrText.find("usage:"), std::string::npos) << arguments;
    }
}

TEST_F(ClvraFormatTest, HelpAndVersionGoToStdout) {
    ProgramRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.stderrText.empty()) << help.stderrText;
    // Each option must appear after two spaces, as an indented entry of the help text.
    for (const char* option : {"--fs", "--label", "--quick", "--cluster", "--create", "--yes",
                               "--allow-fixed", "--list", "--help", "--version"}) {
        EXPECT_NE(help.stdoutText.find(std::string("  ") + option), std::string::npos) << option;
    }
    ProgramRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    // The version text must match exactly: program name, the build's CALVORA_VERSION, then one
    // newline.
    EXPECT_EQ(version.stdoutText, "clvra-format " CALVORA_VERSION "\n");
}

TEST_F(ClvraFormatTest, WithoutATerminalItAsksNothingAndFormatsNothing) {
    ASSERT_EQ(run("--create 64M --label KEEP --yes keep.img").exitCode, 0);
    const std::string before = readFile(folder + "/keep.img");
    // There is no --yes here. The run must not ask and must not write: it exits 1, stderr names
    // --yes, and the image bytes equal the snapshot taken before the run.
    ProgramRun result = run("--label OTHER keep.img");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.stdoutText.empty());
    EXPECT_NE(result.stderrText.find("--yes"), std::string::npos) << result.stderrText;
    EXPECT_EQ(readFile(folder + "/keep.img"), before);
}

// Refused before the question and before the engine's report: nothing to report on.
TEST_F(ClvraFormatTest, ALabelTheFileSystemCannotHoldFailsWithItsReason) {
    ASSERT_EQ(run("--create 64M --label KEEP --yes keep.img").exitCode, 0);
    const std::string before = readFile(folder + "/keep.img");
    // Twelve letters, one more than the limit that the error text names.
    ProgramRun result = run("--label ABCDEFGHIJKL --yes keep.img");
    EXPECT_EQ(result.exitCode, 1) << result.stdoutText;
    EXPECT_TRUE(result.stdoutText.empty()) << result.stdoutText;
    EXPECT_NE(result.stderrText.find("at most 11"), std::string::npos) << result.stderrText;
    EXPECT_EQ(readFile(folder + "/keep.img"), before);
}

TEST_F(ClvraFormatTest, ListPrintsOneLinePerDrive) {
    ProgramRun result = run("--list");
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    for (const std::string& line : result.stdoutLines) {
        // ASSERT stops at the first short line before line[1] is read. An empty listing passes
        // this loop without checking anything.
        ASSERT_GE(line.size(), 3u);
        EXPECT_TRUE(line[0] >= 'A' && line[0] <= 'Z' && line[1] == ':') << line;
    }
}

// A formatted stick that another program holds open: the engine's drive check raises.
TEST_F(ClvraFormatTest, ADriveInUseIsExitCode2) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    const std::string image = folder + "/held.img";
    // Builds the FAT32 image through the shell before the loop device is attached over it.
    shell("truncate -s 64M " + image + " && mkfs.fat -F 32 -s 1 -n HELD " + image);
    const std::string loop = attachLoop(image);
    ASSERT_FALSE(loop.empty());
    // On Linux, O_EXCL on a block device claims it exclusively, which is what makes the drive
    // count as in use for the program.
    int held = ::open(loop.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(held, 0);
    const std::string before = readFile(image);
    ProgramRun result = run("--yes " + loop);
    ::close(held);
    // Exit code 2 marks a drive in use, separate from 1 for other refusals and 64 for bad usage.
    EXPECT_EQ(result.exitCode, 2) << result.stdoutText << result.stderrText;
    EXPECT_NE(result.stderrText.find("Drive In Use"), std::string::npos) << result.stderrText;
    EXPECT_EQ(readFile(image), before);
}

}  // namespace
