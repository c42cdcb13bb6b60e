#pragma once

#include <cstdint>

#include "platform/device_notifications.h"

namespace calvora::platform::win32 {

// A hidden top-level window (volume notifications are broadcast to top-level windows only)
// registered with RegisterDeviceNotificationA for USB device interfaces. Its messages are
// dispatched by the thread's message loop, or by dispatchPending().
class Win32DeviceNotifications final : public DeviceNotifications {
public:
    Win32DeviceNotifications();
    ~Win32DeviceNotifications() override;
    Win32DeviceNotifications(const Win32DeviceNotifications&) = delete;
    Win32DeviceNotifications& operator=(const Win32DeviceNotifications&) = delete;

    void subscribe(Handler handler) override;
    void unsubscribe() override;
    int pollDescriptor() const override { return -1; }
    void dispatchPending() override;

    // The hidden window (HWND); null when it could not be created.
    std::uintptr_t window() const { return reinterpret_cast<std::uintptr_t>(m_window); }
    // What the window procedure does with WM_DEVICECHANGE: wParam is the event code, lParam
    // the record (DEV_BROADCAST_HDR) or 0.
    void onDeviceChange(std::uintptr_t eventCode, std::intptr_t record);

private:
    void* m_window = nullptr;        // HWND
    void* m_registration = nullptr;  // HDEVNOTIFY
    Handler m_handler;
};

}  // namespace calvora::platform::win32
