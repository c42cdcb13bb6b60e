// How often a quick format opens the stick it formats, counted by strace over the whole
// program. Every open of a block device costs: the kernel takes the device's lock, udev's
// watch of it wakes on a close after writing, and a user waits for the run. The program opens
// the stick once for the check before the question and once for the drive's facts; the run
// opens it to hold it exclusively and to hold it for the tool (the layout's look, the checks
// that the medium is still the chosen one and the read-back go through those descriptors), and
// by name right before the first write and at the end.
#include <unistd.h>

#include <sstream>

#include "clvra_format_fixture.h"

namespace calvora::tools::testing {
namespace {

// strace over the program, writing its log to `log`. LeakSanitizer cannot run under ptrace: a
// sanitized build leaves the leak check to its other runs.
std::string straceOpens(const std::string& log) {
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" "
           "strace -f -qq -e trace=open,openat -o " +
           log;
}

// The opens of the device in an strace log: by its name, or again through a descriptor a
// process holds of it (the tool's, through /proc/self/fd/N).
int opensOf(const std::string& device, const std::string& log) {
    std::istringstream lines(log);
    int opens = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool open = line.find("open") != std::string::npos &&
                          line.find(" = -1 ") == std::string::npos &&
                          line.find("resumed>") == std::string::npos;
        if (open && (line.find("\"" + device + "\"") != std::string::npos ||
                     line.find("\"/proc/self/fd/") != std::string::npos)) {
            ++opens;
        }
    }
    return opens;
}

TEST_F(ClvraFormatTest, AQuickFormatOpensTheStickAHandfulOfTimes) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    if (!haveTool("strace") || !haveTool("mkfs.fat")) {
        GTEST_SKIP() << "strace and mkfs.fat are needed";
    }
    const std::string image = folder + "/opens.img";
    shell("truncate -s 64M " + image + " && mkfs.fat -F 32 -n OLD " + image);
    const std::string loop = attachLoop(image);
    ASSERT_FALSE(loop.empty());
    const std::string log = folder + "/opens.strace";
    const ProgramRun done = run("--yes --quick --fs FAT32 --label NEW " + loop, straceOpens(log));
    ASSERT_EQ(done.exitCode, 0) << done.stderrText;
    EXPECT_EQ(blkid(loop, "LABEL"), "NEW");
    // The check's, the facts' (one read answers the label, size and free space until the
    // release that precedes the writes), the engine's drive check and the run's release (each
    // a moment's exclusive open), the run's two holds, the tool's open, the two looks by name,
    // the facts after the format: 10. It was 24 when every step opened the stick anew.
    EXPECT_LE(opensOf(loop, readFile(log)), 10) << readFile(log);
}

// A listing looks at sysfs's block devices once, whatever the number of sticks: their layout
// marks are judged from the drive table's scan.
TEST_F(ClvraFormatTest, AListingScansTheBlockDevicesOnce) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    if (!haveTool("strace")) {
        GTEST_SKIP() << "strace is needed";
    }
    for (const char* name : {"/one.img", "/two.img"}) {
        shell("truncate -s 16M " + folder + name);
        ASSERT_FALSE(attachLoop(folder + name).empty());
    }
    const std::string log = folder + "/list.strace";
    const ProgramRun done = run("--list", straceOpens(log));
    ASSERT_EQ(done.exitCode, 0) << done.stderrText;
    std::istringstream lines(readFile(log));
    int scans = 0;
    for (std::string line; std::getline(lines, line);) {
        scans += line.find("\"/sys/class/block\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(scans, 1);
}

}  // namespace
}  // namespace calvora::tools::testing
