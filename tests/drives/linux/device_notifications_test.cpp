// Uevents becoming volume and device-interface notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "drives/usb_class.h"
#include "platform/fake/fake_discovery.h"
#include "platform/fake/fake_volumes.h"
#include "platform/linux/linux_device_notifications.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds a Uevent from its parts, keeping the fields in the order given; the table test below
// relies on that order when it prints the last field.
Uevent event(std::string action, std::string devpath, Fields fields) {
    return Uevent{std::move(action), std::move(devpath), std::move(fields)};
}

// A whole disk and a partition, as the kernel tags block devices; add, remove and change of either
// are the events that make the watcher rescan the drives.
const Fields disk = {{"SUBSYSTEM", "block"}, {"DEVTYPE", "disk"}};
const Fields partition = {{"SUBSYSTEM", "block"}, {"DEVTYPE", "partition"}};

// Each test gets its own sysfs tree holding one USB device, 1-2, with a serial file. It also gets
// fake volumes with a fixed C:, and a watcher that counts its refresh calls in refreshes. The
// fixture subscribes to the watcher and appends every DeviceChange it delivers to changes.
class DeviceNotificationsTest : public ::testing::Test {
protected:
    DeviceNotificationsTest() {
        // The test name is part of the directory name, so fixtures of different tests never share
        // a tree.
        sysfs =
            fs::temp_directory_path() /
            ("calvora-sysfs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(sysfs / "devices/usb1/1-2");
        // The trailing newline is written on purpose: the interface names expected below carry
        // 00AB12CD without it.
        std::ofstream(sysfs / "devices/usb1/1-2/serial") << "00AB12CD\n";
        // C: already exists when the fixture subscribes, and the first arrival in a test reports
        // only E:, so C: never appears as a change.
        volumes.drives['C'].type = DriveTypeCode::Fixed;
        notifications.subscribe([this](const DeviceChange& change) { changes.push_back(change); });
    }
    ~DeviceNotificationsTest() override { fs::remove_all(sysfs); }

    fs::path sysfs;
    fake::FakeVolumes volumes;
    int refreshes = 0;
    // Members are built in declaration order, so volumes and refreshes already exist when the
    // watcher takes them. The empty sysfs root finds no serial files. false opens no kernel socket
    // (the udev test shows -1 for it), so the tests feed events by hand.
    LinuxDeviceNotifications notifications{volumes, [this] { ++refreshes; }, "", false};
    std::vector<DeviceChange> changes;
};

TEST_F(DeviceNotificationsTest, BlockEventsReportTheLettersThatChanged) {
    // operator[] inserts a default entry, which is enough for the letter to exist.
    volumes.drives['E'];
    notifications.handleUevent(event("add", "/devices/virtual/block/loop0", disk));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].eventCode, kDbtDeviceArrival);
    EXPECT_EQ(changes[0].recordKind, kDbtDevtypVolume);
    // A letter's bit is its distance from A: E is 4, F 5, G 6, H 7.
    EXPECT_EQ(changes[0].unitMask, 1u << 4);
    EXPECT_EQ(refreshes, 1);

    // Nothing changed: nothing reported.
    notifications.handleUevent(event("change", "/devices/virtual/block/loop0", disk));
    EXPECT_EQ(changes.size(), 1u);

    // Two letters at once; one goes while another comes.
    volumes.drives['F'];
    volumes.drives['G'];
    // Both new letters go into a single arrival: (1<<5)|(1<<6) is 0x60.
    notifications.handleUevent(event("add", "/devices/x", disk));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].unitMask, (1u << 5) | (1u << 6));
    // A mask naming two letters converts to no single drive, so it gives an empty string.
    EXPECT_EQ(drives::TUsbClass::unitMaskToDrive(changes[1].unitMask), "");
    volumes.drives.erase('E');
    volumes.drives['H'];
    // The change list comes from comparing letters before and after, not from the event's action.
    // This remove therefore yields a removal of E (bit 4) first, then an arrival of H (bit 7).
    notifications.handleUevent(event("remove", "/devices/x", partition));
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[2].eventCode, kDbtDeviceRemoveComplete);
    EXPECT_EQ(changes[2].unitMask, 1u << 4);
    EXPECT_EQ(changes[3].eventCode, kDbtDeviceArrival);
    EXPECT_EQ(changes[3].unitMask, 1u << 7);
}

TEST_F(DeviceNotificationsTest, ABurstRescansTheDrivesOnce) {
    // A stick: its USB device, its disk, the disk's medium, two partitions, then udev's change.
    const Fields usb = {
        {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}, {"PRODUCT", "1234/5678/100"}};
    // Six events in all, five of them block events that would each rescan if handled one at a
    // time.
    const std::vector<Uevent> burst = {
        event("add", "/devices/usb1/1-2", usb),
        event("add", "/devices/usb1/1-2/host0/block/sdb", disk),
        event("change", "/devices/usb1/1-2/host0/block/sdb", disk),
        event("add", "/devices/usb1/1-2/host0/block/sdb/sdb1", partition),
        event("add", "/devices/usb1/1-2/host0/block/sdb/sdb2", partition),
        event("change", "/devices/usb1/1-2/host0/block/sdb", disk),
    };
    volumes.drives['E'];
    volumes.drives['F'];
    // logicalDrivesReads counts drive scans. The whole burst must cost exactly one scan and one
    // refresh.
    const int readsBefore = volumes.logicalDrivesReads;
    notifications.handleUevents(burst);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(volumes.logicalDrivesReads, readsBefore + 1);
    // The USB device, then both letters in one volume arrival.
    ASSERT_EQ(changes.size(), 2u);
    // The device-interface change for the USB device comes before the single volume change for E
    // and F.
    EXPECT_EQ(changes[0].recordKind, kDbtDevtypDeviceInterface);
    EXPECT_EQ(changes[1].recordKind, kDbtDevtypVolume);
    EXPECT_EQ(changes[1].unitMask, (1u << 4) | (1u << 5));
}

TEST_F(DeviceNotificationsTest, OnlyEventsThatCanChangeTheDrivesRescan) {
    // Only add, remove and change on SUBSYSTEM block with DEVTYPE disk or partition rescan. Any
    // other action, a missing DEVTYPE or another subsystem does not.
    const struct {
        const char* action;
        Fields fields;
        bool rescans;
    } cases[] = {
        {"add", disk, true},
        {"remove", disk, true},
        {"change", disk, true},
        {"add", partition, true},
        {"remove", partition, true},
        {"change", partition, true},
        {"bind", disk, false},
        {"unbind", disk, false},
        {"online", disk, false},
        {"offline", disk, false},
        {"move", partition, false},
        {"add", {{"SUBSYSTEM", "block"}}, false},  // no device type: not a disk or partition
        {"change", {{"SUBSYSTEM", "bdi"}, {"DEVTYPE", "disk"}}, false},
        {"add", {{"SUBSYSTEM", "scsi"}, {"DEVTYPE", "scsi_device"}}, false},
    };
    for (const auto& c : cases) {
        const int before = refreshes;
        // Every case uses the same devpath, so only the action and the fields differ between
        // cases.
        notifications.handleUevent(event(c.action, "/devices/virtual/block/loop0", c.fields));
        // On failure this prints the last field's value: the DEVTYPE, or the SUBSYSTEM when it is
        // the only field.
        EXPECT_EQ(refreshes - before, c.rescans ? 1 : 0)
            << c.action << " " << c.fields.back().second;
    }
}

TEST_F(DeviceNotificationsTest, UsbDevicesGetWindowsInterfaceNames) {
    // A second watcher rooted at the test's sysfs tree, so it can read the serial. It has no
    // refresh callback.
    LinuxDeviceNotifications usb{volumes, nullptr, sysfs.string(), false};
    usb.subscribe([this](const DeviceChange& change) { changes.push_back(change); });
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}, {"PRODUCT", "1234/5678/100"}};
    // The devpath joined to the sysfs root leads to the serial file written by the fixture.
    usb.handleUevent(event("add", "/devices/usb1/1-2", fields));
    // The serial file is gone when the device is: the name is remembered.
    fs::remove(sysfs / "devices/usb1/1-2/serial");
    usb.handleUevent(event("remove", "/devices/usb1/1-2", fields));
    ASSERT_EQ(changes.size(), 2u);
    // VID and PID are the first two parts of PRODUCT 1234/5678/100; the third part does not
    // appear. The serial follows, then a fixed braced suffix.
    const std::string name =
        "\\\\?\\USB#VID_1234&PID_5678#00AB12CD#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    EXPECT_EQ(changes[0].eventCode, kDbtDeviceArrival);
    EXPECT_EQ(changes[0].recordKind, kDbtDevtypDeviceInterface);
    EXPECT_EQ(changes[0].deviceName, name);
    EXPECT_EQ(changes[1].eventCode, kDbtDeviceRemoveComplete);
    EXPECT_EQ(changes[1].deviceName, name);

    // Without a serial number the port names the instance.
    usb.handleUevent(event("add", "/devices/usb1/1-3", fields));
    EXPECT_EQ(changes.back().deviceName,
              "\\\\?\\USB#VID_1234&PID_5678#1-3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
}

TEST_F(DeviceNotificationsTest, IgnoresWhatItDoesNotWatch) {
    // These cases are ignored: a USB interface rather than a device, a device without PRODUCT, a
    // PRODUCT not split by slashes, a removal of a device never added, a network device and a bind
    // action.
    const Uevent ignored[] = {
        event("add", "/devices/usb1/1-2:1.0",
              {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_interface"}, {"PRODUCT", "1/2/3"}}),
        event("add", "/devices/usb1/1-2", {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}),
        event("add", "/devices/usb1/1-2",
              {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}, {"PRODUCT", "garbage"}}),
        event("remove", "/devices/never/added", {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}),
        event("add", "/devices/net/eth0", {{"SUBSYSTEM", "net"}}),
        event("bind", "/devices/usb1/1-2", {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}),
    };
    for (const Uevent& e : ignored) {
        notifications.handleUevent(e);
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(DeviceNotificationsTest, NothingIsDeliveredAfterUnsubscribing) {
    // After this the letter change below still happens, but no subscriber receives it.
    notifications.unsubscribe();
    volumes.drives['E'];
    notifications.handleUevent(event("add", "/devices/x", disk));
    EXPECT_TRUE(changes.empty());
}

TEST(DeviceNotificationsSocketTest, ListensOnTheKernelsSocket) {
    fake::FakeVolumes volumes;
    // The two-argument form opens a kernel socket, unlike the fixture's watcher; the test is
    // skipped where none can be had.
    LinuxDeviceNotifications notifications{volumes, nullptr};
    if (notifications.pollDescriptor() < 0) {
        GTEST_SKIP() << "no NETLINK_KOBJECT_UEVENT socket in this environment";
    }
    notifications.dispatchPending();  // never blocks
    SUCCEED();
}

}  // namespace
}  // namespace calvora::platform::linux_os
