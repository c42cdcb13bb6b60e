// clvra-format --whole-device and the marks of --list, on loop devices the test attaches over
// its own image files.
#include <unistd.h>

#include "clvra_format_fixture.h"

namespace {

using calvora::tools::testing::ClvraFormatTest;
using calvora::tools::testing::haveTool;
using calvora::tools::testing::ProgramRun;
using calvora::tools::testing::readFile;
using calvora::tools::testing::shell;

class WholeStickCommandTest : public ClvraFormatTest {
protected:
    void SetUp() override {
        ClvraFormatTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (const std::string why = calvora::testing::loopSticksUnavailable({"sfdisk", "partx"});
            !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    // A 64 MiB stick of the test's own: three partitions (sfdisk), or one FAT32 volume filling
    // it.
    std::string stick(const std::string& name, bool threePartitions) {
        const std::string image = folder + "/" + name;
        shell("truncate -s 64M " + image);
        if (threePartitions) {
            shell("printf 'label: dos\\n,8M,c\\n,8M,83\\n,8M,83\\n' | sfdisk -q " + image);
        } else {
            shell("mkfs.fat -F 32 -n ONE " + image);
        }
        return attachLoop(image);
    }
    // The --list line of a device.
    std::string listed(const std::string& device) {
        for (const std::string& line : run("--list").stdoutLines) {
            if (line.find("  " + device + "  ") != std::string::npos ||
                line.ends_with("  " + device)) {
                return line;
            }
        }
        return {};
    }
};

TEST_F(WholeStickCommandTest, ListMarksAStickWithSeveralPartitionsAndNotOneFilledByOneVolume) {
    const std::string odd = stick("odd.img", true);
    const std::string plain = stick("plain.img", false);
    ASSERT_FALSE(odd.empty());
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(listed(odd).ends_with(odd + "  [odd layout: 3 partitions]")) << listed(odd);
    EXPECT_TRUE(listed(plain).ends_with("  " + plain)) << listed(plain);
}

TEST_F(WholeStickCommandTest, WholeStickGivesTheStickBackAsOneVolume) {
    if (!haveTool("mkfs.exfat")) {
        GTEST_SKIP() << "exfatprogs is needed";
    }
    const std::string loop = stick("odd.img", true);
    ASSERT_FALSE(loop.empty());
    ProgramRun result = run("--whole-device --fs EXFAT --label BACK --yes " + loop);
    ASSERT_EQ(result.exitCode, 0) << result.stdoutText << result.stderrText;
    EXPECT_NE(result.stdoutText.find("Volume Label  : BACK"), std::string::npos)
        << result.stdoutText;
    EXPECT_EQ(shell("sfdisk --dump " + folder + "/odd.img | grep -c '^" + folder + "'"), "1\n");
    EXPECT_EQ(blkid(loop + "p1", "LABEL"), "BACK");
    EXPECT_TRUE(listed(loop + "p1").ends_with(loop + "p1")) << "one volume: no mark";
}

// exFAT on the whole stick, as a plain format writes it: one volume filling the medium, though
// libblkid reads its boot sector as a "dos" table without partitions; and a quick format of
// it is granted, the volume reporting "exFAT" where the library was asked for "EXFAT".
TEST_F(WholeStickCommandTest, AStickFormattedExfatIsOneVolumeAndQuickFormatsAgain) {
    if (!haveTool("mkfs.exfat")) {
        GTEST_SKIP() << "exfatprogs is needed";
    }
    const std::string image = folder + "/exfat.img";
    shell("truncate -s 64M " + image);
    const std::string loop = attachLoop(image);
    ASSERT_FALSE(loop.empty());
    ProgramRun first = run("--fs EXFAT --label FIRST --yes " + loop);
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText << first.stderrText;
    EXPECT_TRUE(listed(loop).ends_with("  " + loop)) << listed(loop);

    ProgramRun quick = run("--fs EXFAT --quick --label AGAIN --yes " + loop);
    ASSERT_EQ(quick.exitCode, 0) << quick.stdoutText << quick.stderrText;
    EXPECT_EQ(quick.stdoutText.find("Writing zeros"), std::string::npos) << quick.stdoutText;
    EXPECT_EQ(blkid(loop, "LABEL"), "AGAIN");
}

// The whole stick keeps nothing, so Quick Format is granted on it although the new partition
// is blank: signatures wiped, a table and a file system written, no zeros; a full format still
// writes them.
TEST_F(WholeStickCommandTest, WholeStickQuickWritesNoZerosAndAFullFormatDoes) {
    const std::string loop = stick("odd.img", true);
    ASSERT_FALSE(loop.empty());
    ProgramRun quick = run("--whole-device --quick --label QUICK --yes " + loop);
    ASSERT_EQ(quick.exitCode, 0) << quick.stdoutText << quick.stderrText;
    EXPECT_EQ(quick.stdoutText.find("Writing zeros"), std::string::npos) << quick.stdoutText;
    EXPECT_NE(quick.stdoutText.find("Wrote a new MBR partition table"), std::string::npos)
        << quick.stdoutText;
    EXPECT_EQ(blkid(loop + "p1", "LABEL"), "QUICK");

    ProgramRun full = run("--whole-device --label FULL --yes " + loop);
    ASSERT_EQ(full.exitCode, 0) << full.stdoutText << full.stderrText;
    EXPECT_NE(full.stdoutText.find("Writing zeros"), std::string::npos) << full.stdoutText;
    EXPECT_EQ(blkid(loop + "p1", "LABEL"), "FULL");
}

// A fake stick claiming 3 TiB (a sparse image) with a partition ending at 24 MiB: an MBR
// addresses it, and a GPT's backup header at the claimed end would be read back as corrupt
// where the stick wraps.
TEST_F(WholeStickCommandTest, APartitionEndingBelowTwoTebibytesGetsAnMbrWhateverTheStickClaims) {
    const std::string image = folder + "/claims3t.img";
    shell("truncate -s 3T " + image);
    const std::string loop = attachLoop(image);
    ASSERT_FALSE(loop.empty());
    ProgramRun result =
        run("--whole-device --partition-end 24M --fs FAT --quick --label SMALL --yes " + loop);
    ASSERT_EQ(result.exitCode, 0) << result.stdoutText << result.stderrText;
    EXPECT_NE(result.stdoutText.find("Wrote a new MBR partition table"), std::string::npos)
        << result.stdoutText;
    EXPECT_EQ(shell("sfdisk --dump " + image + " | grep '^label:'"), "label: dos\n");
    EXPECT_EQ(calvora::testing::runCommand("sfdisk --verify " + image).status, 0);
    EXPECT_EQ(blkid(loop + "p1", "LABEL"), "SMALL");
}

TEST_F(WholeStickCommandTest, WholeStickOnAnImageFileIsRefusedAndChangesNothing) {
    const std::string image = folder + "/file.img";
    shell("truncate -s 64M " + image);
    shell("printf 'label: dos\\n,8M,c\\n,8M,83\\n' | sfdisk -q " + image);
    const std::string before = readFile(image);
    ProgramRun result = run("--whole-device --label NEW --yes " + image);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.stderrText.find("is not a disk"), std::string::npos) << result.stderrText;
    EXPECT_TRUE(result.stdoutText.empty()) << result.stdoutText;
    EXPECT_TRUE(readFile(image) == before) << "the image was changed";
}

}  // namespace
