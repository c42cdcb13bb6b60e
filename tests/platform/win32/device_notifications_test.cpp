// WM_DEVICECHANGE as the hidden window receives it, sent and posted the way the system does.
#include <windows.h>
//
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/win32_device_notifications.h"

namespace calvora::platform::win32 {
namespace {

// The header's name field holds one character; rest gives room after it, so a longer name written
// into the header stays inside this struct.
struct InterfaceRecord {
    DEV_BROADCAST_DEVICEINTERFACE_A header;
    char rest[128];
};

class DeviceNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // window() hands back the window handle as a number, which is turned back into an HWND for
        // SendMessageA and PostMessageA.
        window = reinterpret_cast<HWND>(notifications.window());
        ASSERT_NE(window, nullptr) << "the hidden window could not be created";
        // Each delivered change is appended, so the tests read them in the order they arrived.
        notifications.subscribe([this](const DeviceChange& change) { changes.push_back(change); });
    }

    Win32DeviceNotifications notifications;
    HWND window = nullptr;
    std::vector<DeviceChange> changes;
};

TEST_F(DeviceNotificationsTest, VolumeAndDeviceInterfaceRecordsArriveAsTheyWereSent) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    // A is bit 0, so E: is bit 4 and the expected mask is 0x10.
    volume.dbcv_unitmask = 1u << 4;  // E:
    ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));

    InterfaceRecord device{};
    const char name[] =
        "\\\\?\\USB#VID_0781&PID_5567#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    std::memcpy(device.header.dbcc_name, name, sizeof(name));
    // The size is the name's offset plus the name with its terminating zero, as sizeof(name)
    // counts that zero.
    device.header.dbcc_size =
        static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + sizeof(name));
    device.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                   reinterpret_cast<LPARAM>(&device));

    // DBT_DEVNODES_CHANGED comes without a record.
    ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);

    // SendMessageA returns only after the window has handled the message, so all three changes are
    // here without any dispatching.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].eventCode, kDbtDeviceArrival);
    EXPECT_EQ(changes[0].recordKind, kDbtDevtypVolume);
    EXPECT_EQ(changes[0].unitMask, 0x10u);
    EXPECT_EQ(changes[1].eventCode, kDbtDeviceRemoveComplete);
    EXPECT_EQ(changes[1].recordKind, kDbtDevtypDeviceInterface);
    EXPECT_EQ(changes[1].deviceName, name);
    EXPECT_EQ(changes[2].eventCode, static_cast<std::uint32_t>(DBT_DEVNODES_CHANGED));
    EXPECT_EQ(changes[2].recordKind, 0u);
}

TEST_F(DeviceNotificationsTest, ANameThatFillsTheRecordIsCutAtItsSize) {
    InterfaceRecord device{};
    // Forty 'X' bytes are written, but the size below admits only ten of them, so the name must
    // end at the record's size and not at a zero.
    std::memset(device.header.dbcc_name, 'X', 40);  // no terminating zero inside the record
    device.header.dbcc_size =
        static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + 10);
    device.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&device));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].deviceName, std::string(10, 'X'));
}

TEST_F(DeviceNotificationsTest, PostedMessagesWaitForDispatchAndStopWithUnsubscribe) {
    // With no descriptor to poll, posted messages reach the subscriber only when dispatchPending
    // is called.
    EXPECT_EQ(notifications.pollDescriptor(), -1);
    ::PostMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // The posted message is still queued here; only dispatchPending hands it on.
    EXPECT_TRUE(changes.empty());
    notifications.dispatchPending();
    EXPECT_EQ(changes.size(), 1u);

    notifications.unsubscribe();
    ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // After unsubscribe even a sent message reaches no callback, so the count stays at 1.
    EXPECT_EQ(changes.size(), 1u);
}

}  // namespace
}  // namespace calvora::platform::win32
