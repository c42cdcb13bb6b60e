// Several sticks in one call, and --power-off, as a user runs them: image files and loop
// devices the test makes itself.
#include <unistd.h>

#include <filesystem>

#include "clvra_format_fixture.h"

namespace {

namespace fs = std::filesystem;
using calvora::tools::testing::ClvraFormatTest;
using calvora::tools::testing::ProgramRun;
using calvora::tools::testing::readFile;
using calvora::tools::testing::shell;

class SeveralTargetsTest : public ClvraFormatTest {
protected:
    // An image of the test's own holding FAT32 labelled OLD.
    void image(const std::string& name, const std::string& size = "64M") {
        shell("truncate -s " + size + " " + folder + "/" + name + " && mkfs.fat -F 32 -n OLD " +
              folder + "/" + name + " >/dev/null");
    }
    bool exists(const std::string& name) { return fs::exists(folder + "/" + name); }
};

TEST_F(SeveralTargetsTest, ThreeImagesAreFormattedSideBySideEachReportInItsOwnFile) {
    for (const char* name : {"a.img", "b.img", "c.img"}) {
        image(name);
    }
    // A report of an earlier class is kept: the new one gets the next number.
    shell("echo earlier > " + folder + "/clvra-report-b.img.txt");
    ProgramRun several = run("--yes --label CLASS a.img b.img c.img");
    ASSERT_EQ(several.exitCode, 0) << several.stderrText;
    EXPECT_TRUE(several.stdoutText.empty()) << several.stdoutText;
    for (const char* name : {"a.img", "b.img", "c.img"}) {
        EXPECT_EQ(blkid(folder + "/" + name, "LABEL"), "CLASS") << name;
    }
    EXPECT_EQ(readFile(folder + "/clvra-report-b.img.txt"), "earlier\n");
    for (const char* report :
         {"clvra-report-a.img.txt", "clvra-report-b.img-2.txt", "clvra-report-c.img.txt"}) {
        const std::string text = readFile(folder + "/" + report);
        EXPECT_NE(text.find("Volume Label  : CLASS"), std::string::npos) << report << text;
        EXPECT_NE(text.find("Finished : OK"), std::string::npos) << report;
        EXPECT_NE(several.stderrText.find(std::string("report in ./") + report), std::string::npos)
            << several.stderrText;
    }
    // One plain progress line a change, each naming its stick, and how each ended.
    EXPECT_NE(several.stderrText.find("a.img: 100%"), std::string::npos) << several.stderrText;
    EXPECT_NE(several.stderrText.find("c.img: formatted"), std::string::npos);
}

TEST_F(SeveralTargetsTest, OneBadTargetMeansNothingIsWrittenAnywhere) {
    image("a.img");
    image("b.img");
    image("small.img", "1M");  // too small for FAT32
    const std::string before = readFile(folder + "/a.img") + readFile(folder + "/b.img");
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"--yes --label CLASS a.img small.img b.img", 1, "nothing was formatted"},
        {"--yes --label CLASS a.img missing.img b.img", 1, "missing.img"},
        {"--yes --label CLASS a.img b.img ./a.img", 64, "is named twice"},
        {"--yes --label MUCHTOOLONGLABEL a.img b.img", 1, "nothing was formatted"},
        {"--label CLASS a.img b.img", 1, "not asking without a terminal"},
    };
    for (const Case& c : cases) {
        ProgramRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, c.exitCode) << c.arguments << "\n" << refused.stderrText;
        EXPECT_NE(refused.stderrText.find(c.says), std::string::npos) << c.arguments << "\n"
                                                                      << refused.stderrText;
        EXPECT_EQ(readFile(folder + "/a.img") + readFile(folder + "/b.img"), before) << c.arguments;
        EXPECT_FALSE(exists("clvra-report-a.img.txt")) << c.arguments;
    }
}

// A loop device cannot be powered off: the clear reason, and the device stays as it was.
TEST_F(SeveralTargetsTest, PowerOffRefusesALoopDeviceAndLeavesItAttachedAndUnchanged) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    image("stick.img");
    const std::string loop = attachLoop(folder + "/stick.img");
    ASSERT_FALSE(loop.empty());
    const std::string before = readFile(folder + "/stick.img");
    ProgramRun powerOff = run("--power-off " + loop);
    EXPECT_EQ(powerOff.exitCode, 1);
    EXPECT_NE(
        powerOff.stderrText.find(loop + " cannot be powered off: " + loop + " is not a USB drive"),
        std::string::npos)
        << powerOff.stderrText;
    EXPECT_TRUE(fs::exists("/sys/block/" + loop.substr(5) + "/loop/backing_file"));
    EXPECT_EQ(readFile(folder + "/stick.img"), before);

    ProgramRun imageFile = run("--power-off stick.img");
    EXPECT_EQ(imageFile.exitCode, 1);
    EXPECT_NE(imageFile.stderrText.find("cannot be powered off"), std::string::npos)
        << imageFile.stderrText;
}

// Two loop devices in one call, as root.
TEST_F(SeveralTargetsTest, TwoLoopDevicesInOneCall) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    image("one.img");
    image("two.img");
    const std::string one = attachLoop(folder + "/one.img");
    const std::string two = attachLoop(folder + "/two.img");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    ProgramRun both = run("--yes --quick --label PAIR " + one + " " + two);
    ASSERT_EQ(both.exitCode, 0) << both.stderrText;
    EXPECT_EQ(blkid(one, "LABEL"), "PAIR");
    EXPECT_EQ(blkid(two, "LABEL"), "PAIR");
    EXPECT_TRUE(exists("clvra-report-" + one.substr(5) + ".txt"));
    EXPECT_TRUE(exists("clvra-report-" + two.substr(5) + ".txt"));
}

}  // namespace
