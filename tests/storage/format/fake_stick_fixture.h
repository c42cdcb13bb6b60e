#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "loop_sticks.h"

namespace calvora::storage::testing {

// What the fake stick (fake_stick_fuse) is made to be: how much it claims and holds, a bad
// range and how it is bad, and the faults of a failing stick (its options, such as
// "--drop-writes" or "--vanish-after", "1048576").
struct StickShape {
    std::uint64_t claimed = 0;
    std::uint64_t real = 0;
    std::uint64_t badOffset = 0;
    std::uint64_t badBytes = 0;
    const char* badKind = "flip";
    std::vector<std::string> faults = {};
    // The largest request the kernel sends the loop device, in KiB (0: its own): USB mass
    // storage takes 120 KiB, so a large write reaches the stick as several pieces.
    unsigned maxSectorsKb = 0;
};

// A test on a fake stick: a loop device (of the shared loop-stick fixture) over the one file of
// a FUSE file system of the test's own, detached (with any partition the kernel was told of),
// unmounted and removed at the end.
// Skips without root, libfuse3, /dev/fuse or mkfs.fat.
class FakeStickTest : public calvora::testing::LoopStickTest<> {
protected:
    FakeStickTest();
    void SetUp() override;
    void TearDown() override;

    // Mounts the fake stick and attaches a loop device over its file; the device, or empty
    // (and a failure).
    std::string attachStick(const StickShape& shape);
    // The file the loop device is over (for writing the stick's old content before the run).
    std::string stickFile() const { return (folder() / "mount" / "stick").string(); }

private:
    void stopFuse();

    pid_t m_fuse = -1;
};

}  // namespace calvora::storage::testing
