#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calvora::testing {

struct LoopOptions {
    std::uint32_t sectorSize = 512;
    bool directIo = false;
    // Attached read-only, as a medium with its write-protect switch on.
    bool readOnly = false;
};

// Loop devices over image files of the test's own, in a temporary folder of its own. Every
// test that attaches a loop device does it here, because the machine is shared and used:
//  - a device is attached only over a regular file in the fixture's folder, and every helper
//    that touches a device first checks it is one of these, still over its own image;
//  - partitions an earlier user left on loop numbers nothing is bound to (BLKPG partitions
//    outlive their binding) go when the fixture is made, before the test looks at the drives;
//  - the loop number it takes is any free one: partitions found on it then are removed once
//    the fixture holds that number, and a number whose leftovers cannot go is passed over;
//  - every partition on its devices, its own or added by the code under test, is removed
//    before the device is detached, when the fixture goes or on detach().
// Tests must not count on the number they get nor on the drive letter it has: other loop
// devices come and go beside them. Needs root.
class LoopSticks {
public:
    // prefix: "calvora-" or "clvra-" and a name of the test's.
    explicit LoopSticks(const std::string& prefix);
    ~LoopSticks();
    LoopSticks(const LoopSticks&) = delete;
    LoopSticks& operator=(const LoopSticks&) = delete;

    // A loop device over a new 64 MiB image holding FAT32 with the label, and the data at
    // 40 MiB when given; empty (and a test failure) when no loop device could be attached.
    std::string stick(const std::string& name, const std::string& label = "OLD",
                      const std::string& data = {});
    // A loop device over a new 64 MiB image that `shape` writes first.
    std::string shapedStick(const std::string& name,
                            const std::function<void(const std::string& image)>& shape);
    // A new sparse image of that size in the folder, not attached.
    std::string image(const std::string& name, std::uint64_t bytes);
    // A loop device over an image file in the folder; empty (and a test failure) for anything
    // else or when none could be attached.
    std::string attach(const std::string& image, LoopOptions options = {});
    // Removes the device's partitions and detaches it now (it leaves the drive list).
    void detach(const std::string& loop);
    // Detaches the device and attaches the same number over another image of the folder: a
    // new medium in the same device. False (and a test failure) when that number was taken.
    bool reattach(const std::string& loop, const std::string& image);
    // Takes the medium out of the device and puts another image of the folder in at once, as a
    // stick swapped in its slot while a run holds it: the kernel's partitions stay (they are
    // the old medium's) and nothing waits. False when the number did not come free (a holder
    // keeps the old medium until it closes).
    bool swapMedium(const std::string& loop, const std::string& image);
    // Detaches the device without removing its partitions first; the partitions that outlived
    // the binding, which then go (the free number held exclusively meanwhile).
    std::vector<std::string> detachLeavingPartitions(const std::string& loop);
    // Detaches every device; the folder stays until the fixture goes.
    void detachAll();

    std::string imageOf(const std::string& loop) const;
    // The device when it is one of these loop devices, still over its own image, or one of its
    // partitions; otherwise a test failure and a path that names no device.
    std::string ours(const std::string& device) const;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    bool isOurs(const std::string& loop) const;
    // The image's canonical path when it is a file in the folder; empty (and a test failure)
    // otherwise.
    std::string ownImage(const std::string& image) const;
    // The device, or empty with the errno (EBUSY: the number is taken) in refusal.
    std::string attachAt(int number, const std::string& image, const LoopOptions& options,
                         int& refusal);
    void forget(const std::string& loop);

    std::filesystem::path m_folder;
    std::vector<std::string> m_loops;
    std::map<std::string, std::string> m_images;  // loop device -> canonical image path
    std::set<int> m_passedOver;                   // numbers with leftovers that would not go
};

// Why a test on loop sticks cannot run here (it is not root, or a tool is missing); empty when
// it can.
std::string loopSticksUnavailable(const std::vector<std::string>& tools);

// The base of a test on loop sticks: skipped with the reason unless it runs as root and finds
// every tool it names. Its sticks are made with the test, before the members after it (a drive
// table made then sees no partitions an earlier user left), and go, detached with their
// partitions and their folder, in TearDown: a test's own TearDown unmounts what it mounted,
// then calls this one. Base: ::testing::Test, ::testing::TestWithParam<T> or another base.
template <class Base = ::testing::Test>
class LoopStickTest : public Base {
protected:
    LoopStickTest(const std::string& prefix, std::vector<std::string> tools)
        : m_tools(std::move(tools)) {
        m_sticks.emplace(prefix);
    }

    void SetUp() override {
        Base::SetUp();
        if (Base::IsSkipped()) {
            return;
        }
        if (const std::string reason = loopSticksUnavailable(m_tools); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override {
        m_sticks.reset();
        Base::TearDown();
    }

    LoopSticks& sticks() { return *m_sticks; }
    const std::filesystem::path& folder() const { return m_sticks->folder(); }

private:
    std::vector<std::string> m_tools;
    std::optional<LoopSticks> m_sticks;
};

// The partitions the kernel lists for a loop device (or any disk), as device paths.
std::vector<std::string> kernelPartitionsOf(const std::string& disk);

// Removes every partition the kernel lists for the disk (BLKPG), waiting a moment for ones
// still held; what is left. The caller makes sure the disk is its own.
std::vector<std::string> removeKernelPartitions(const std::string& disk);

}  // namespace calvora::testing
