// Runs of clvra-format on sticks that fail the way real ones do: a fake stick (fake_stick_fuse)
// under a loop device whose requests the kernel splits as USB mass storage does, with writes
// that fail in a range while reads keep working, writes dropped without a word, flushes that
// fail, a stick that shrinks or vanishes. Whatever fails, the report and the exit code say
// what the stick holds afterwards, as docs/clvra-format.md promises: "OK" only for what was
// read back, "as it was" only when nothing was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "device_holder.h"
#include "fake_stick_fixture.h"
#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
namespace {
namespace fs = std::filesystem;
using testing::shell;
using testing::StickShape;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kKiB = 1024;

// What the medium holds after the run, read from the fake stick's own file (not through the
// loop device, whose caches could answer for it).
struct Holds {
    // Where the volume starts on the medium.
    std::uint64_t offset = 0;
    const char* type = nullptr;     // blkid's TYPE, or nullptr: not checked
    const char* version = nullptr;  // blkid's VERSION (FAT16, FAT32)
    const char* label = nullptr;    // blkid's LABEL
    // The medium is byte for byte what it was before the run.
    bool asItWas = false;
};

struct WriteFault {
    const char* name;
    StickShape shape;
    // Writes the stick's old content into an image of its real size.
    std::function<void(const std::string& image)> oldContent;
    const char* options;  // clvra-format's options before the target
    int exitStatus;
    std::vector<const char*> said;     // the report or stderr says these
    std::vector<const char*> notSaid;  // and never these
    Holds holds;
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
    *out << fault.name;
}

void fat32Old(const std::string& image) {
    shell("mkfs.fat -F 32 -n OLD " + image);
}
void fat16Old(const std::string& image) {
    shell("mkfs.fat -F 16 -n OLD " + image);
}
void twoPartitions(const std::string& image) {
    shell("printf 'label: dos\\n,16M,c\\n,16M,83\\n' | sfdisk -q " + image);
    shell("mkfs.fat -F 32 -n OLDONE --offset 2048 " + image + " 16384");
}

class WriteFaultsKeepTheTruth : public testing::FakeStickTest,
                                public ::testing::WithParamInterface<WriteFault> {
protected:
    void SetUp() override {
        testing::FakeStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const char* tool : {"sfdisk", "blkid", "addpart"}) {
            if (!calvora::testing::haveTool(tool)) {
                GTEST_SKIP() << tool << " is needed (util-linux)";
            }
        }
    }

    // A stick with the row's old content on a loop device; the device.
    std::string stickOf(const WriteFault& fault) {
        StickShape shape = fault.shape;
        if (fault.oldContent) {
            const std::string image = (folder() / "old.img").string();
            shell("truncate -s " + std::to_string(shape.real) + " " + image);
            fault.oldContent(image);
            shape.faults.insert(shape.faults.end(), {"--from", image});
        }
        return attachStick(shape);
    }

    // clvra-format on the device: stdout and stderr together, and the exit status.
    std::pair<std::string, int> format(const std::string& options, const std::string& device) {
        const calvora::testing::CommandResult run = calvora::testing::runCommand(
            std::string(CLVRA_FORMAT_PROGRAM) + " --yes " + options + " " + device);
        return {run.output, run.status};
    }

    std::string probe(std::uint64_t offset, const char* tag) {
        return shell("blkid -p -O " + std::to_string(offset) + " -s " + tag + " -o value " +
                     stickFile());
    }
};

TEST_P(WriteFaultsKeepTheTruth, InTheReportAndTheExitCode) {
    const WriteFault& fault = GetParam();
    const std::string loop = stickOf(fault);
    ASSERT_FALSE(loop.empty());
    const std::string before = shell("md5sum < " + stickFile());

    const auto [output, status] = format(fault.options, loop);
    SCOPED_TRACE(output);
    EXPECT_EQ(status, fault.exitStatus) << output;
    for (const char* text : fault.said) {
        EXPECT_NE(output.find(text), std::string::npos) << "missing: " << text;
    }
    for (const char* text : fault.notSaid) {
        EXPECT_EQ(output.find(text), std::string::npos) << "said: " << text;
    }
    if (fault.holds.asItWas) {
        EXPECT_EQ(shell("md5sum < " + stickFile()), before) << "the stick was changed";
    }
    if (fault.holds.type != nullptr) {
        EXPECT_EQ(probe(fault.holds.offset, "TYPE"), std::string(fault.holds.type) + "\n");
    }
    if (fault.holds.version != nullptr) {
        EXPECT_EQ(probe(fault.holds.offset, "VERSION"), std::string(fault.holds.version) + "\n");
    }
    if (fault.holds.label != nullptr) {
        EXPECT_EQ(probe(fault.holds.offset, "LABEL"), std::string(fault.holds.label) + "\n");
    }
}

const WriteFault kWriteFaults[] = {
    // The new table cannot reach sector 0: the old one stays, and the run says it failed.
    {"WholeStickWhoseFirstSectorRefusesWrites",
     {64 * kMiB, 64 * kMiB, 0, 4 * kKiB, "write-error"},
     twoPartitions,
     "--whole-device --quick --fs FAT32 --label NEW",
     1,
     {"Unable to Finish", "did not reach the drive"},
     {"Finished : OK", "Wrote a new MBR partition table", "as it was"},
     {}},
    {"WholeStickWhoseFlushFails",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--fail-flush"}},
     twoPartitions,
     "--whole-device --quick --fs FAT32 --label NEW",
     1,
     {"Unable to Finish"},
     {"Finished : OK", "as it was"},
     {}},
    // The first zeros reach the stick in 64 KiB pieces; the fourth fails. The old FAT32 is
    // gone, so the rescue writes a fresh file system and the report does not say "as it was".
    {"FirstWritePartlyLands",
     {64 * kMiB, 64 * kMiB, 192 * kKiB, 64 * kKiB, "write-error", {}, 64},
     fat32Old,
     "--fs FAT --label NEW",
     1,
     {"Unable to Finish", "fresh empty FAT", "failed a write"},
     {"Finished : OK", "as it was"},
     {0, "vfat", "FAT16", "NEW"}},
    // A write error far into the stick: the range of the piece that failed is named, and the
    // rescue says the stick failed a write.
    {"WriteErrorInTheMiddle",
     {64 * kMiB, 64 * kMiB, 40 * kMiB, 64 * kKiB, "write-error", {}, 120},
     fat32Old,
     "--fs FAT32 --label NEW",
     1,
     {"Unable to Finish", "Writing zeros failed between byte", "failed a write"},
     {"Finished : OK", "as it was", "stays usable"},
     {0, "vfat", "FAT32", "NEW"}},
    // Every write is answered as done and nothing lands: the read-back finds the old volume.
    {"EveryWriteDropped",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--drop-writes"}},
     fat16Old,
     "--fs FAT32 --label NEW",
     1,
     {"Unable to Finish", "reads back as FAT16 \"OLD\""},
     {"Finished : OK", "as it was", "holds the new file system"},
     {0, "vfat", "FAT16", "OLD", true}},
    {"EveryWriteDroppedWholeStick",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--drop-writes"}},
     fat16Old,
     "--whole-device --quick --fs FAT32 --label NEW",
     1,
     {"Unable to Finish"},
     {"Finished : OK", "as it was"},
     {0, "vfat", "FAT16", "OLD", true}},
    // Every block is bad: no advice that cannot be followed, no word of a new file system.
    {"EveryBlockBadWithTheCheck",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--drop-writes"}},
     fat16Old,
     "--verify --fs FAT32 --label NEW",
     1,
     {"Unable to Finish", "Bad blocks:", "reads back as FAT16 \"OLD\""},
     {"Finished : OK", "--partition-end 0", "holds the new file system", "as it was"},
     {0, "vfat", "FAT16", "OLD", true}},
    // The whole stick with the check: the check runs first, over the disk; on a fake stick its
    // findings end the run, the partition ends at the real capacity, and the new table
    // survives (no zeros wrap onto it).
    {"WholeFakeStickWithTheCheck",
     {128 * kMiB, 48 * kMiB},
     nullptr,
     "--whole-device --verify --fs FAT32 --label NEW",
     1,
     {"Checking for bad and fake capacity", "Real capacity: 48.0 MiB", "Unable to Finish",
      "Wrote a new MBR partition table: one partition from 1 MiB to 48 MiB",
      "the file system was made to fit 48.0 MiB"},
     {"Finished : OK"},
     {kMiB, "vfat", "FAT32", "NEW"}},
    {"WholeGoodStickWithTheCheck",
     {48 * kMiB, 48 * kMiB},
     fat32Old,
     "--whole-device --verify --fs FAT32 --label NEW",
     0,
     {"Checking for bad and fake capacity", "no bad blocks", "Finished : OK"},
     {"Unable to Finish"},
     {kMiB, "vfat", "FAT32", "NEW"}},
    // The last sectors cannot be read: the new table cannot be laid out, and the run ends with
    // a line and exit code 1 before anything is written, not an abort.
    {"WholeStickWhoseLastSectorsCannotBeRead",
     {64 * kMiB, 64 * kMiB, 64 * kMiB - 64 * kKiB, 64 * kKiB, "error"},
     fat32Old,
     "--whole-device --fs FAT32 --label NEW",
     1,
     {"libfdisk cannot read the disk", "Nothing was written"},
     {"Finished : OK"},
     {}},
    // The stick answers only its first 16 MiB once the zeros have gone past 8 MiB: the rescue
    // is tried, and what the stick reads back as closes the report.
    {"ShrinksWhileZeroing",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--shrink-after", "8388608:16777216"}},
     fat32Old,
     "--fs FAT --label NEW",
     1,
     {"Unable to Finish", "failed a write", "reads back as"},
     {"Finished : OK", "as it was"},
     {}},
    // The stick goes while the zeros go: nothing more can be written, and the report does not
    // pretend otherwise.
    {"VanishesWhileZeroing",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--vanish-after", "8388608"}},
     fat32Old,
     "--fs FAT32 --label NEW",
     1,
     {"Unable to Finish"},
     {"Finished : OK", "as it was", "holds a fresh empty"},
     {}},
    // The stick is pulled out while the check writes its pattern: the run stops there and says
    // so, without counting the blocks it can no longer reach as bad or running mkfs.
    {"PulledOutDuringTheCheck",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--pulled-after", "8388608"}},
     fat32Old,
     "--verify --fs FAT32 --label NEW",
     1,
     {"The drive has gone (pulled out, or its medium taken out): no file system was written.",
      "Unable to Finish"},
     {"Finished : OK", "Bad blocks:", "Real capacity", "mkfs", "Test pattern written", "as it was"},
     {}},
    // The stick goes right after mkfs has flushed it (the second flush: the first comes with
    // the checks before the run): one run, one verdict, and that is not "OK" followed by a
    // drive that is not found.
    {"VanishesRightAfterTheFileSystem",
     {64 * kMiB, 64 * kMiB, 0, 0, "flip", {"--vanish-after-flushes", "2"}},
     fat32Old,
     "--quick --fs FAT32 --label NEW",
     1,
     {"Unable to Finish", "reads back as"},
     {"Finished : OK", "Drive Not Found", "as it was"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Sticks, WriteFaultsKeepTheTruth, ::testing::ValuesIn(kWriteFaults),
                         [](const ::testing::TestParamInfo<WriteFault>& info) {
                             return info.param.name;
                         });

class StickRuns : public WriteFaultsKeepTheTruth {};

// A partition the kernel was told of with BLKPG outlives the loop device's binding; the next
// image on that loop device holds a plain volume that no table backs. The stale partition is
// removed before the first write, and the run succeeds.
TEST_F(StickRuns, AStaleKernelPartitionIsRemovedBeforeTheFirstWrite) {
    const std::string loop = stickOf({"", {64 * kMiB, 64 * kMiB}, fat32Old, "", 0, {}, {}, {}});
    ASSERT_FALSE(loop.empty());
    shell("addpart " + sticks().ours(loop) + " 1 2048 16384");
    const std::string partition = "/sys/block/" + loop.substr(5) + "/" + loop.substr(5) + "p1";
    ASSERT_TRUE(fs::exists(partition)) << "the stale partition could not be arranged";

    const auto [output, status] = format("--fs FAT32 --label NEW", loop);
    SCOPED_TRACE(output);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(partition));
    EXPECT_EQ(probe(0, "LABEL"), "NEW\n");
}

// The partition a whole-stick run tells the kernel of on a loop device goes with the binding.
TEST_F(StickRuns, AWholeStickRunOnALoopDeviceLeavesNoPartitionBehindItsBinding) {
    const std::string loop = stickOf({"", {64 * kMiB, 64 * kMiB}, fat32Old, "", 0, {}, {}, {}});
    ASSERT_FALSE(loop.empty());
    const auto [output, status] = format("--whole-device --quick --fs FAT32 --label NEW", loop);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    const std::string name = loop.substr(5);
    ASSERT_TRUE(fs::exists("/sys/block/" + name + "/" + name + "p1"));
    // Detached without the fixture's removal of the partitions first.
    EXPECT_EQ(sticks().detachLeavingPartitions(loop), std::vector<std::string>{})
        << "the partition outlived the binding";
}

// A stick another program holds exclusively is "in use", with the drive check's exit code,
// however late the run finds it.
TEST_F(StickRuns, InUseEndsWithTheDriveChecksExitCode) {
    const std::string loop = stickOf({"", {64 * kMiB, 64 * kMiB}, fat32Old, "", 0, {}, {}, {}});
    ASSERT_FALSE(loop.empty());
    calvora::testing::DeviceHolder holder;
    ASSERT_TRUE(holder.hold(loop, true));
    const auto [output, status] = format("--fs FAT32 --label NEW", loop);
    holder.release();
    SCOPED_TRACE(output);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(std::regex_search(output, std::regex("in use", std::regex::icase))) << output;
    EXPECT_EQ(probe(0, "LABEL"), "OLD\n");
}

}  // namespace
}  // namespace calvora::storage
