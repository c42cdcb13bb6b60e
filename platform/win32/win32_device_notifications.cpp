/*
 * Watches device changes through a hidden window and hands each one to the single subscribed
 * handler. The constructor creates the window, stores this object's pointer in its user data for
 * windowProcedure to find, and registers the window for USB device interface notifications.
 * Messages are handled when the thread that created the window pumps them, as dispatchPending()
 * does for this window alone. onDeviceChange turns the raw record into a DeviceChange with the
 * event code, the record kind, and a drive mask for volumes or the name for device interfaces.
 */
#include "platform/win32/win32_device_notifications.h"

#include <windows.h>
//
#include <dbt.h>

#include <cstring>

namespace calvora::platform::win32 {

namespace {

constexpr const char* kWindowClass = "CalvoraDeviceWatcher";

// GUID_DEVINTERFACE_USB_DEVICE; kGuidDevinterfaceUsbDevice is its text.
constexpr GUID kUsbDeviceInterface = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        auto* self =
            reinterpret_cast<Win32DeviceNotifications*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr) {
            self->onDeviceChange(wParam, lParam);
        }
        // Returning TRUE for every device change also grants any query request the system sends
        // this way.
        return TRUE;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

void registerWindowClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassA(&windowClass);  // fails harmlessly when already registered
}

}  // namespace

Win32DeviceNotifications::Win32DeviceNotifications() {
    registerWindowClass();
    HWND window = ::CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    // Without a window nothing is registered and dispatchPending() does nothing.
    if (window == nullptr) {
        return;
    }
    m_window = window;
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);  // 32 with the one-character name
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_reserved = 0;
    filter.dbcc_classguid = kUsbDeviceInterface;
    m_registration = ::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

Win32DeviceNotifications::~Win32DeviceNotifications() {
    if (m_registration != nullptr) {
        ::UnregisterDeviceNotification(m_registration);
    }
    // User data is cleared before DestroyWindow, so no message sent during destruction reaches
    // this object through windowProcedure.
    if (m_window != nullptr) {
        ::SetWindowLongPtrA(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
        ::DestroyWindow(static_cast<HWND>(m_window));
    }
}

void Win32DeviceNotifications::subscribe(Handler handler) {
    m_handler = std::move(handler);
}

void Win32DeviceNotifications::unsubscribe() {
    m_handler = nullptr;
}

void Win32DeviceNotifications::dispatchPending() {
    MSG message{};
    while (m_window != nullptr &&
           ::PeekMessageA(&message, static_cast<HWND>(m_window), 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

void Win32DeviceNotifications::onDeviceChange(std::uintptr_t eventCode, std::intptr_t record) {
    if (!m_handler) {
        return;
    }
    DeviceChange change;
    // wParam carries the event, such as DBT_DEVICEARRIVAL, and lParam the address of the record,
    // which may be null.
    change.eventCode = static_cast<std::uint32_t>(eventCode);
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
    if (header != nullptr) {
        change.recordKind = header->dbch_devicetype;
        // The size checks keep the reads inside the record that was passed: a volume record must
        // be whole, and a device interface record must reach into dbcc_name.
        if (header->dbch_devicetype == DBT_DEVTYP_VOLUME &&
            header->dbch_size >= sizeof(DEV_BROADCAST_VOLUME)) {
            // Each bit of the mask stands for one drive letter, with bit 0 for A.
            change.unitMask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header)->dbcv_unitmask;
        } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
                   header->dbch_size > offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)) {
            // The name fills the record to its size; it need not be terminated inside it.
            const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
            // With dbcc_name at offset 28 (three DWORDs and a GUID), a 60-byte record leaves room
            // for 32 characters, and strnlen stops at the first zero or at 32.
            const std::size_t room =
                header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
            change.deviceName.assign(device->dbcc_name, strnlen(device->dbcc_name, room));
        }
    }
    // A handler may destroy or resubscribe this object: call a copy.
    const Handler handler = m_handler;
    handler(change);
}

}  // namespace calvora::platform::win32
