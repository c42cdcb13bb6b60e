// udevd's events where udevd runs, the kernel's where it does not.
#include <gtest/gtest.h>
#include <libudev.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake_volumes.h"
#include "platform/linux/linux_device_notifications.h"
#include "platform/linux/udev_events.h"

namespace calvora::platform::linux_os {
namespace {
namespace fs = std::filesystem;

// The netlink groups a socket listens to: 1 the kernel's uevents, 2 udevd's events.
unsigned groupsOf(int socket) {
    // getsockname fills the address the socket is bound to, and nl_groups is its group mask. A
    // negative descriptor returns 0 without making the call.
    sockaddr_nl address{};
    socklen_t size = sizeof address;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return address.nl_groups;
}

// Stands in for udev's run directory. A control file inside marks udevd as running, and the
// watcher picks its group by that file alone. The path depends only on the process id.
class RunDir {
public:
    explicit RunDir(bool udevdRuns)
        : m_path(fs::temp_directory_path() / ("calvora-udev-run-" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
        if (udevdRuns) {
            // The temporary stream creates an empty file and closes it at the end of the
            // statement.
            std::ofstream(m_path / "control");
        }
    }
    ~RunDir() { fs::remove_all(m_path); }
    std::string path() const { return m_path.string(); }

private:
    fs::path m_path;
};

// Each RunDir in this test has the same path, so the scoped blocks remove one tree before the next
// is made.
TEST(UdevEvents, UdevdsEventsWhereItRunsTheKernelsWhereNot) {
    fake::FakeVolumes volumes;
    {
        RunDir run(true);
        LinuxDeviceNotifications notifications(volumes, nullptr, "/sys", true, run.path());
        EXPECT_EQ(groupsOf(notifications.pollDescriptor()), 2u);
    }
    {
        RunDir run(false);
        LinuxDeviceNotifications notifications(volumes, nullptr, "/sys", true, run.path());
        EXPECT_EQ(groupsOf(notifications.pollDescriptor()), 1u);
    }
    RunDir run(true);
    // false opens no socket at all, even though the control file says udevd runs.
    LinuxDeviceNotifications quiet(volumes, nullptr, "/sys", false, run.path());
    EXPECT_EQ(quiet.pollDescriptor(), -1);
}

// A device from udev reads as the kernel's uevent of it, so the watcher handles both alike.
TEST(UdevEvents, AUdevDeviceReadsAsItsUevent) {
    const fs::path loop = "/sys/devices/virtual/block/loop0";
    if (!fs::exists(loop)) {
        GTEST_SKIP() << "no /dev/loop0 in this machine's sysfs";
    }
    udev* context = udev_new();
    ASSERT_NE(context, nullptr);
    udev_device* device = udev_device_new_from_syspath(context, loop.c_str());
    ASSERT_NE(device, nullptr);
    // Both handles are released before the checks, so the event must hold copies of what it read.
    const Uevent event = ueventOf(device);
    udev_device_unref(device);
    udev_unref(context);
    // The devpath is relative to /sys, as in a kernel uevent.
    EXPECT_EQ(event.devpath, "/devices/virtual/block/loop0");
    EXPECT_EQ(event.field("SUBSYSTEM"), "block");
    EXPECT_EQ(event.field("DEVTYPE"), "disk");
    EXPECT_EQ(event.field("DEVNAME"), "/dev/loop0");
}

}  // namespace
}  // namespace calvora::platform::linux_os
