#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/uevent.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace calvora::platform::linux_os {

// udevd's own device events. The kernel's uevents come before udevd has run its rules, so the
// udev database and the device node's permissions are not ready at them yet; udevd's come
// after. Only block and USB devices are asked for.
class UdevEvents {
public:
    // The monitor of udevd's events when udevd runs (its control socket is in runDir); none
    // where it does not, and the kernel's uevents are all there is.
    static std::unique_ptr<UdevEvents> open(const std::string& runDir = "/run/udev");
    ~UdevEvents();
    UdevEvents(const UdevEvents&) = delete;
    UdevEvents& operator=(const UdevEvents&) = delete;

    int descriptor() const;
    // The next pending event; none when nothing is pending.
    std::optional<Uevent> receive();
    // Whether events were lost (the buffer overflowed) since the last call.
    bool takeLost();

private:
    UdevEvents(udev* context, udev_monitor* monitor) : m_udev(context), m_monitor(monitor) {}

    udev* m_udev;
    udev_monitor* m_monitor;
    bool m_lost = false;
};

// A udev device as the kernel's uevent would name it: its action, devpath and properties.
Uevent ueventOf(udev_device* device);

}  // namespace calvora::platform::linux_os
