/*
 * Watches udev for block-device and USB-device events through a netlink monitor. open() builds the
 * monitor only when the run folder holds a control entry; on any failed setup step it releases
 * what it made and returns null. The object owns the context and monitor and releases both in its
 * destructor. A caller waits on descriptor(), then calls receive(), which returns no event once
 * none is pending, and checks takeLost() for dropped events. ueventOf copies the action, devpath
 * and properties into strings, so nothing refers to udev memory after the device is released.
 */
#include "platform/linux/udev_events.h"

#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace calvora::platform::linux_os {

std::unique_ptr<UdevEvents> UdevEvents::open(const std::string& runDir) {
    // Without the control entry, no udev context is made and the result is null.
    if (::access((runDir + "/control").c_str(), F_OK) != 0) {
        return nullptr;
    }
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    // Room for a burst while the event loop waits to gather it.
    constexpr int kReceiveBuffer = 1 << 20;
    if (monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_set_receive_buffer_size(monitor, kReceiveBuffer) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        if (context != nullptr) {
            udev_unref(context);
        }
        return nullptr;
    }
    return std::unique_ptr<UdevEvents>(new UdevEvents(context, monitor));
}

UdevEvents::~UdevEvents() {
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
}

bool UdevEvents::takeLost() {
    // Returns the flag and clears it, so each overflow is reported once.
    return std::exchange(m_lost, false);
}

int UdevEvents::descriptor() const {
    return udev_monitor_get_fd(m_monitor);
}

std::optional<Uevent> UdevEvents::receive() {
    // The monitor's socket does not block: none pending gives no device.
    udev_device* device = nullptr;
    // ENOBUFS is retried so events still queued after an overflow are read; any other failure ends
    // the loop.
    while ((device = udev_monitor_receive_device(m_monitor)) == nullptr && errno == ENOBUFS) {
        m_lost = true;  // a burst outgrew the buffer: what was lost may be a drive
    }
    if (device == nullptr) {
        return std::nullopt;
    }
    Uevent event = ueventOf(device);
    udev_device_unref(device);
    return event;
}

Uevent ueventOf(udev_device* device) {
    Uevent event;
    const char* action = udev_device_get_action(device);
    event.action = action != nullptr ? action : "";
    const char* devpath = udev_device_get_devpath(device);
    event.devpath = devpath != nullptr ? devpath : "";
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const char* name = udev_list_entry_get_name(entry);
        const char* value = udev_device_get_property_value(device, name);
        if (name != nullptr && value != nullptr) {
            event.fields.emplace_back(name, value);
        }
    }
    return event;
}

}  // namespace calvora::platform::linux_os
