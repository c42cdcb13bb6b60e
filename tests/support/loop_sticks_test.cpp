// The loop-stick fixture on a used machine: a number left with partitions by an earlier user,
// partitions the code under test adds, and devices and files that are not the test's own.
#include "loop_sticks.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "storage/discovery/drive_table.h"
#include "storage/format/kernel_partitions.h"
#include "test_shell.h"

namespace calvora::testing {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

bool bound(const std::string& loop) {
    return std::filesystem::exists("/sys/block/" + loop.substr(5) + "/loop");
}

// Tells the kernel of partitions on the device, as the whole-stick run and partx -a do.
void addPartitions(const std::string& loop, int count) {
    const int fd = ::open(loop.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << loop;
    for (int number = 1; number <= count; ++number) {
        EXPECT_EQ(storage::format::addKernelPartition(
                      fd, {number, static_cast<std::uint64_t>(number) * 8 * kMiB, 8 * kMiB}),
                  0);
    }
    ::close(fd);
}

bool listedInTheDriveTable(const std::string& device) {
    storage::discovery::DriveTable table;
    for (const storage::VolumeDevice& drive : table.drives()) {
        if (drive.path == device) {
            return true;
        }
    }
    return false;
}

class LoopSticksTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !std::filesystem::exists("/dev/loop-control")) {
            GTEST_SKIP() << "loop devices need root and /dev/loop-control";
        }
        if (!haveTool("mkfs.fat")) {
            GTEST_SKIP() << "mkfs.fat (dosfstools) is needed";
        }
    }
};

// Leaves partitions on the lowest free loop number, as a careless user does: detached without
// removing them first. The number.
std::string plantLeftoverPartitions() {
    LoopSticks earlier("calvora-loop-earlier");
    const std::string planted = earlier.stick("earlier.img");
    if (planted.empty()) {
        return {};
    }
    addPartitions(planted, 2);
    const int fd = ::open(planted.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::ioctl(fd, LOOP_CLR_FD, 0), 0);
    ::close(fd);
    for (int wait = 0; wait < 60 && bound(planted); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(bound(planted)) << planted << " was not detached";
    EXPECT_EQ(kernelPartitionsOf(planted).size(), 2u) << "the leftover is planted";
    return planted;
}

// What a used machine carries: a loop number, free again, whose partitions outlived the
// binding that had them. The next stick there is a drive, not "a disk that carries partitions";
// left before the fixture was made, they are gone before the test looks at the drives, left
// later they go when a stick takes the number.
class LeftoverTest : public LoopSticksTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeftoverTest, ANumberLeftWithPartitionsGivesAPlainStick) {
    const bool beforeTheFixture = GetParam();
    std::string planted = beforeTheFixture ? plantLeftoverPartitions() : "";
    LoopSticks sticks("calvora-loop-used");
    if (beforeTheFixture) {
        ASSERT_FALSE(planted.empty());
        EXPECT_FALSE(listedInTheDriveTable(planted + "p1")) << "seen before the stick came";
    } else {
        planted = plantLeftoverPartitions();
        ASSERT_FALSE(planted.empty());
    }
    const std::string stick = sticks.stick("next.img", "NEXT");
    ASSERT_FALSE(stick.empty());
    EXPECT_TRUE(kernelPartitionsOf(stick).empty()) << stick;
    EXPECT_TRUE(listedInTheDriveTable(stick)) << stick << " is not in the drive table";
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + sticks.ours(stick)), "NEXT\n");
    // The number itself is clean again, unless a user beside this test bound it meanwhile.
    EXPECT_TRUE(kernelPartitionsOf(planted).empty() || bound(planted))
        << ::testing::PrintToString(kernelPartitionsOf(planted));
}

INSTANTIATE_TEST_SUITE_P(Left, LeftoverTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "BeforeTheFixture" : "AfterTheFixture");
});

// Partitions the code under test told the kernel go before the device is detached, whether the
// test detaches it or the fixture goes.
TEST_F(LoopSticksTest, NoPartitionOutlivesTheStick) {
    std::string kept;
    {
        LoopSticks sticks("calvora-loop-parts");
        const std::string detached = sticks.stick("a.img");
        kept = sticks.stick("b.img");
        ASSERT_FALSE(detached.empty());
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(detached, kept);
        addPartitions(detached, 3);
        addPartitions(kept, 2);
        EXPECT_EQ(sticks.ours(kept + "p2"), kept + "p2");

        sticks.detach(detached);
        EXPECT_TRUE(kernelPartitionsOf(detached).empty());
        EXPECT_TRUE(sticks.imageOf(detached).empty()) << "no longer the test's";
    }
    EXPECT_TRUE(kernelPartitionsOf(kept).empty() || bound(kept))
        << ::testing::PrintToString(kernelPartitionsOf(kept));
}

std::string backingFile(const std::string& loop) {
    std::string file;
    std::getline(std::ifstream("/sys/block/" + loop.substr(5) + "/loop/backing_file"), file);
    return file;
}

// A medium swapped in the slot is another of the fixture's images, on the same number, with
// the old medium's partitions still listed; it goes with the fixture like any stick. A slot
// someone holds keeps its medium.
TEST_F(LoopSticksTest, ASwappedInMediumIsTheFixturesToo) {
    std::string loop;
    {
        LoopSticks sticks("calvora-loop-swap");
        loop = sticks.stick("first.img", "FIRST");
        const std::string second = sticks.image("second.img", 64 * kMiB);
        shell("mkfs.fat -F 32 -n SECOND " + second);
        ASSERT_FALSE(loop.empty());
        addPartitions(loop, 2);

        ASSERT_TRUE(sticks.swapMedium(loop, second));
        EXPECT_EQ(backingFile(loop), std::filesystem::canonical(second).string());
        EXPECT_EQ(sticks.ours(loop), loop);
        EXPECT_EQ(shell("blkid -p -s LABEL -o value " + loop), "SECOND\n");
        EXPECT_EQ(kernelPartitionsOf(loop).size(), 2u) << "the old medium's partitions";

        const int holder = ::open(loop.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        EXPECT_FALSE(sticks.swapMedium(loop, sticks.imageOf(loop)));
        ::close(holder);
        EXPECT_NONFATAL_FAILURE(sticks.swapMedium(loop, "/dev/zero"), "refusing to attach");
    }
    EXPECT_TRUE(kernelPartitionsOf(loop).empty() || bound(loop))
        << ::testing::PrintToString(kernelPartitionsOf(loop));
}

// A detach that leaves the partitions to the kernel names those that outlived the binding, and
// they go then all the same.
TEST_F(LoopSticksTest, ADetachLeavingPartitionsNamesThoseThatOutlivedIt) {
    LoopSticks sticks("calvora-loop-leaving");
    const std::string loop = sticks.stick("stick.img");
    ASSERT_FALSE(loop.empty());
    addPartitions(loop, 2);
    EXPECT_EQ(sticks.detachLeavingPartitions(loop),
              (std::vector<std::string>{loop + "p1", loop + "p2"}));
    EXPECT_TRUE(sticks.imageOf(loop).empty()) << "no longer the test's";
    EXPECT_TRUE(kernelPartitionsOf(loop).empty() || bound(loop))
        << ::testing::PrintToString(kernelPartitionsOf(loop));
}

// Only devices over the fixture's own images, and only images in its own folder.
TEST_F(LoopSticksTest, NothingButItsOwnImagesAndDevicesIsTouched) {
    LoopSticks sticks("calvora-loop-own");
    const std::string loop = sticks.stick("own.img");
    ASSERT_FALSE(loop.empty());
    const std::string elsewhere = (std::filesystem::temp_directory_path() /
                                   ("calvora-not-ours-" + std::to_string(::getpid())))
                                      .string();
    std::ofstream(elsewhere).close();
    std::filesystem::resize_file(elsewhere, 8 * kMiB);

    std::string attached = "unset";
    EXPECT_NONFATAL_FAILURE(attached = sticks.attach(elsewhere), "refusing to attach");
    EXPECT_EQ(attached, "");
    EXPECT_NONFATAL_FAILURE(attached = sticks.attach("/dev/zero"), "refusing to attach");
    EXPECT_EQ(attached, "");
    EXPECT_NONFATAL_FAILURE(
        attached = sticks.attach(sticks.folder().string() + "/../" +
                                 std::filesystem::path(elsewhere).filename().string()),
        "refusing to attach");
    EXPECT_EQ(attached, "");
    std::filesystem::remove(elsewhere);

    std::string device;
    const std::string partitionLike = loop + "0";  // loop1 -> loop10: another device
    for (const std::string& other : {std::string("/dev/vda"), partitionLike, loop + "px"}) {
        EXPECT_NONFATAL_FAILURE(device = sticks.ours(other), "refusing " + other);
        EXPECT_EQ(device, "/nonexistent");
    }
    EXPECT_EQ(sticks.ours(loop), loop);
    EXPECT_EQ(sticks.ours(loop + "p12"), loop + "p12");
    EXPECT_NONFATAL_FAILURE(sticks.detach("/dev/vda"), "refusing to detach");
}

}  // namespace
}  // namespace calvora::testing
