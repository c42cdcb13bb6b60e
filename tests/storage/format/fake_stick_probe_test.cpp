// clvra-format --probe on sticks that lie (the FUSE fake stick under a loop device): the real
// capacity to 1 MiB, whether the stick wraps at a power of two or at any other MiB, or loses
// its tail; a good stick passes; and afterwards every stick holds the bytes it held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "fake_stick_fixture.h"
#include "storage_test_shell.h"

namespace calvora::storage {
namespace {
using calvora::storage::testing::shell;
using calvora::storage::testing::StickShape;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct ProbeCase {
    const char* name;
    StickShape shape;
    // What the probe names as the stick's real capacity; 0: it holds what it claims.
    std::uint64_t realCapacity;
};

class FakeStickProbe : public testing::FakeStickTest,
                       public ::testing::WithParamInterface<ProbeCase> {};
using ProbedStick = testing::FakeStickTest;

TEST_P(FakeStickProbe, NamesTheRealCapacityAndKeepsTheData) {
    const ProbeCase& probe = GetParam();
    const std::string loop = attachStick(probe.shape);
    ASSERT_FALSE(loop.empty());
    // Old content the probe must put back, where the stick holds any.
    shell("head -c " + std::to_string(probe.shape.real) + " /dev/urandom | dd of=" +
          sticks().ours(loop) + " bs=1M oflag=direct conv=notrunc 2>/dev/null");
    // What the stick really holds must read back the same afterwards.
    const std::uint64_t held = probe.realCapacity != 0 ? probe.realCapacity : probe.shape.claimed;
    const std::string heldSum = "head -c " + std::to_string(held) + " " + loop + " | md5sum";
    const std::string before = shell(heldSum);

    const calvora::testing::SeparateOutput run = calvora::testing::runSeparately(
        std::string(CLVRA_FORMAT_PROGRAM) + " --probe --yes " + loop);
    const std::string& output = run.out;

    std::smatch capacity;
    const bool named =
        std::regex_search(output, capacity, std::regex("real capacity [^(]*\\((\\d+) bytes\\)"));
    if (probe.realCapacity == 0) {
        EXPECT_FALSE(named) << output;
        EXPECT_NE(output.find("the stick holds all 64.0 MiB it claims"), std::string::npos)
            << output;
        EXPECT_EQ(run.status, 0) << output;
    } else {
        ASSERT_TRUE(named) << output;
        const std::uint64_t found = std::stoull(capacity[1].str());
        EXPECT_LE(found, probe.realCapacity) << output;
        EXPECT_GT(found + kMiB, probe.realCapacity) << output;
        EXPECT_EQ(run.status, 1) << output;
    }
    EXPECT_NE(output.find("Every block the probe wrote was put back and read back"),
              std::string::npos)
        << output;
    EXPECT_EQ(shell(heldSum), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, FakeStickProbe,
    ::testing::Values(
        ProbeCase{"Good", {64 * kMiB, 64 * kMiB}, 0},
        ProbeCase{"WrapsAtAPowerOfTwo", {64 * kMiB, 16 * kMiB}, 16 * kMiB},
        ProbeCase{"WrapsAtAnyMiB", {96 * kMiB, 23 * kMiB}, 23 * kMiB},
        ProbeCase{"WrapsNearTheEnd", {64 * kMiB, 61 * kMiB}, 61 * kMiB},
        ProbeCase{"TailReadsWrong",
                  {64 * kMiB, 64 * kMiB, 37 * kMiB + 4096, 27 * kMiB - 4096, "flip"},
                  37 * kMiB + 4096},
        ProbeCase{"TailFails", {64 * kMiB, 64 * kMiB, 41 * kMiB, 23 * kMiB, "error"}, 41 * kMiB}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// The probe writes nothing to a stick it refuses: one that is mounted.
TEST_F(ProbedStick, ProbeRefusesAMountedStick) {
    const std::string loop = attachStick({64 * kMiB, 64 * kMiB});
    ASSERT_FALSE(loop.empty());
    shell("mkfs.fat " + sticks().ours(loop) + " >/dev/null");
    const std::string mountPoint = (folder() / "mounted").string();
    shell("mkdir -p " + mountPoint + " && fusefat -o rw+ " + sticks().ours(loop) + " " +
          mountPoint);
    ASSERT_TRUE(testing::isMounted(mountPoint)) << "fusefat did not mount the stick";
    const std::string before = shell("md5sum < " + loop);
    const calvora::testing::CommandResult run =
        calvora::testing::runCommand(std::string(CLVRA_FORMAT_PROGRAM) + " --probe --yes " + loop);
    const std::string& output = run.output;
    const std::string after = shell("md5sum < " + loop);
    shell("fusermount -u " + mountPoint);
    EXPECT_NE(output.find("is in use"), std::string::npos) << output;
    EXPECT_NE(output.find("nothing was written"), std::string::npos) << output;
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace calvora::storage
