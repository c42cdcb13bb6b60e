// The USB device watcher on the Windows layer: a device-interface arrival at the hidden window
// is looked up in HKEY_LOCAL_MACHINE's device registry.
#include <windows.h>
//
#include <dbt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drives/usb_class.h"
#include "platform/win32/win32_device_notifications.h"
#include "platform/win32/win32_registry.h"

namespace calvora::platform::win32 {
namespace {

// These keys are where the test writes its device; TearDown removes the device key and the storage
// kind or USBSTOR again.
constexpr const char* kEnum = "SYSTEM\\CurrentControlSet\\Enum";
constexpr const char* kUsbDevice = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_CA1F&PID_0001";
constexpr const char* kUsbStor = "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR";
constexpr const char* kStorageKind = "Disk&Ven_Calvora&Prod_Test&Rev_1.00";

// Opens for reading only to learn whether the key exists, then closes it.
bool keyExists(const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

// Creates the key and any missing parents, then writes a string whose size counts the terminating
// zero, e.g. "Disk drive" is 11 bytes.
bool setString(const std::string& path, const char* name, const char* value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool set = ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                      static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return set;
}

// One entry per OnUsbChange call, holding its four arguments.
struct Reported {
    bool arrived;
    std::string deviceDesc;
    std::string storageDesc;
    std::string friendlyName;
};

class UsbWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyExists(kEnum)) {
            GTEST_SKIP() << "this system has no device registry under " << kEnum;
        }
        // Whether USBSTOR existed before decides how much TearDown deletes: the test's storage
        // kind alone, or the whole USBSTOR key this test created.
        hadUsbStor = keyExists(kUsbStor);
        const std::string storage = std::string(kUsbStor) + "\\" + kStorageKind;
        // Both keys carry the serial 4C5300012 from the device name sent in the test, the device
        // key bare and the storage instance with &0 added.
        if (!setString(std::string(kUsbDevice) + "\\4C5300012", "DeviceDesc",
                       "USB Mass Storage Device") ||
            !setString(storage + "\\4C5300012&0", "DeviceDesc", "Disk drive") ||
            !setString(storage + "\\4C5300012&0", "FriendlyName", "Calvora Test USB Device")) {
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here (needs administrator rights)";
        }
        // The watcher hears arrivals through this window, so without it no test here can run.
        ASSERT_NE(notifications.window(), 0u);
        watcher.OnUsbChange = [this](bool arrived, const std::string& device,
                                     const std::string& storageDesc,
                                     const std::string& friendlyName) {
            reported.push_back({arrived, device, storageDesc, friendlyName});
        };
    }
    void TearDown() override {
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUsbDevice);
        ::RegDeleteTreeA(
            HKEY_LOCAL_MACHINE,
            hadUsbStor ? (std::string(kUsbStor) + "\\" + kStorageKind).c_str() : kUsbStor);
    }

    void send(WPARAM event, const char* deviceName) {
        // The record with its name running on past the declared one-character array.
        alignas(DEV_BROADCAST_DEVICEINTERFACE_A) char record[512] = {};
        constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
        // The name is cut so that it and its zero fit in the buffer after the header offset.
        const std::size_t length =
            std::min(std::strlen(deviceName), sizeof(record) - kNameOffset - 1);
        std::memcpy(record + kNameOffset, deviceName, length);
        auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(record);
        // The size counts header, name and zero, e.g. a 10-character name gives the offset plus
        // 11.
        header->dbcc_size = static_cast<DWORD>(kNameOffset + length + 1);
        header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        ::SendMessageA(reinterpret_cast<HWND>(notifications.window()), WM_DEVICECHANGE, event,
                       reinterpret_cast<LPARAM>(record));
    }

    bool hadUsbStor = false;
    Win32DeviceNotifications notifications;
    Win32MachineRegistry registry;
    // The watcher is built from the notifications and the registry, which are declared before it
    // and so exist first.
    drives::TUsbClass watcher{notifications, registry};
    std::vector<Reported> reported;
};

TEST_F(UsbWatcherTest, AnArrivingStickIsNamedFromTheDeviceRegistry) {
    send(DBT_DEVICEARRIVAL,
         "\\\\?\\USB#VID_CA1F&PID_0001#4C5300012#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    // PID_0002 and NOSUCHSERIAL have no keys written, so the removal carries no descriptions.
    send(DBT_DEVICEREMOVECOMPLETE,
         "\\\\?\\USB#VID_CA1F&PID_0002#NOSUCHSERIAL#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

    // SendMessageA returns only after the window has handled each message, so both reports are
    // here already.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0].arrived);
    EXPECT_EQ(reported[0].deviceDesc, "USB Mass Storage Device");
    EXPECT_EQ(reported[0].storageDesc, "Disk drive");
    EXPECT_EQ(reported[0].friendlyName, "Calvora Test USB Device");
    // An unknown device is still reported, with nothing to say about it.
    EXPECT_FALSE(reported[1].arrived);
    EXPECT_EQ(reported[1].deviceDesc, "");
    EXPECT_EQ(reported[1].friendlyName, "");
}

}  // namespace
}  // namespace calvora::platform::win32
