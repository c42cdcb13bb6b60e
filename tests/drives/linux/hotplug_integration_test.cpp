// A loop device attached and detached while the watcher runs: the drive list follows at once.
// Needs root; only ever touches the loop device it made itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "drives/drive_list.h"
#include "drives/usb_class.h"
#include "loop_sticks.h"
#include "platform/fake/fake_discovery.h"
#include "platform/linux/linux_device_notifications.h"
#include "storage/discovery/drive_table.h"

namespace calvora::drives {
namespace {

using Clock = std::chrono::steady_clock;

class HotplugTest : public calvora::testing::LoopStickTest<> {
protected:
    HotplugTest() : LoopStickTest("calvora-hotplug", {}) {}
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        image = sticks().image("hotplug.img", 8 << 20);
    }

    // Lets the notifications in until the condition holds or three seconds have gone.
    template <typename Condition>
    bool pumpUntil(platform::linux_os::LinuxDeviceNotifications& notifications,
                   Condition condition) {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (!condition() && Clock::now() < deadline) {
            pollfd descriptor{notifications.pollDescriptor(), POLLIN, 0};
            if (poll(&descriptor, 1, 100) > 0) {
                notifications.dispatchPending();
            }
        }
        return condition();
    }

    std::string image;
};

TEST_F(HotplugTest, ListGainsAndLosesTheLoopDeviceWithoutARestart) {
    storage::discovery::DriveTable table;
    platform::linux_os::LinuxDeviceNotifications notifications(table, [&] { table.refresh(); });
    if (notifications.pollDescriptor() < 0) {
        GTEST_SKIP() << "no kernel uevent socket here";
    }
    platform::fake::FakeMachineRegistry registry;
    TUsbClass usb(notifications, registry);
    DriveList list(table);
    list.setViewDrivesType(kFormattableDrivesType);
    int volumeEvents = 0;
    char letter = 0;
    const auto isListed = [&](char drive) {
        return std::find(list.entries().begin(), list.entries().end(), drive) !=
               list.entries().end();
    };
    // The selection right after the update that lost the drive; later events may come from
    // devices of other tests.
    struct Selection {
        int index;
        bool empty;
        char drive;
        char first;
    };
    std::optional<Selection> selectionAtRemoval;
    usb.OnVolumeChange = [&](bool, const std::string&) {
        ++volumeEvents;
        list.updateDrives();
        if (letter != 0 && !isListed(letter) && !selectionAtRemoval) {
            const bool empty = list.entries().empty();
            selectionAtRemoval = Selection{list.itemIndex(), empty, empty ? '\0' : list.drive(),
                                           empty ? '\0' : list.entries().front()};
        }
    };

    const std::string loopDevice = sticks().attach(image);
    ASSERT_FALSE(loopDevice.empty());
    // Other tests may attach devices of their own meanwhile: wait for this one.
    char arrived = 0;
    const auto listed = [&] {
        for (const auto& drive : table.drives()) {
            if (drive.path == loopDevice) {
                arrived = drive.letter;
            }
        }
        return arrived != 0 && isListed(arrived);
    };
    ASSERT_TRUE(pumpUntil(notifications, listed)) << "no arrival seen for " << loopDevice;
    ASSERT_TRUE(list.setDrive(arrived));
    letter = arrived;

    sticks().detach(loopDevice);
    ASSERT_TRUE(pumpUntil(notifications, [&] { return selectionAtRemoval.has_value(); }))
        << "no removal seen";
    EXPECT_GE(volumeEvents, 2);
    // The selected drive went: the first listed one is selected, or nothing.
    const Selection selection = *selectionAtRemoval;
    if (selection.empty) {
        EXPECT_EQ(selection.index, -1);
    } else {
        EXPECT_EQ(selection.index, 0);
        EXPECT_EQ(selection.drive, selection.first);
    }
}

}  // namespace
}  // namespace calvora::drives
