#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/device_notifications.h"
#include "platform/linux/udev_events.h"
#include "platform/linux/uevent.h"
#include "platform/volumes.h"

namespace calvora::platform::linux_os {

// Device notifications from udevd's events where udevd runs (when they come, the udev database
// has the device and its node has its permissions), else from the kernel's uevents (a
// NETLINK_KOBJECT_UEVENT socket): block devices that appear, go or change their medium become
// volume arrivals and removals of the drive letters that changed; USB devices become
// device-interface notifications with names of the Windows form. A burst of events (all that is
// pending when it is dispatched) costs one rescan of the drives at most: a stick, a loop device
// or a partition table brings several.
class LinuxDeviceNotifications final : public DeviceNotifications {
public:
    // refreshDrives rescans the drive table; volumes answers the letters after it (leave
    // refreshDrives empty where asking volumes for its letters rescans already).
    // With listen false no socket is opened (events come through handleUevent only). udevd
    // is taken to run when its control socket is in udevRunDir.
    LinuxDeviceNotifications(Volumes& volumes, std::function<void()> refreshDrives,
                             std::string sysfsRoot = "/sys", bool listen = true,
                             const std::string& udevRunDir = "/run/udev");
    ~LinuxDeviceNotifications() override;
    LinuxDeviceNotifications(const LinuxDeviceNotifications&) = delete;
    LinuxDeviceNotifications& operator=(const LinuxDeviceNotifications&) = delete;

    void subscribe(Handler handler) override;
    void unsubscribe() override;
    int pollDescriptor() const override {
        return m_udevEvents ? m_udevEvents->descriptor() : m_socket;
    }
    void dispatchPending() override;

    // Turns one burst of uevents into notifications: the USB devices' in order, then, when any
    // of them could change the drives (a disk or partition added, removed or changed), one
    // rescan and the letters that came and went.
    void handleUevents(std::span<const Uevent> burst);
    void handleUevent(const Uevent& event) { handleUevents({&event, 1}); }

private:
    void dispatchUdevEvents();
    void rescanDrives();
    void handleUsbDevice(const Uevent& event);
    void send(std::uint32_t eventCode, std::uint32_t kind, std::uint32_t mask,
              std::string deviceName);

    Volumes& m_volumes;
    std::function<void()> m_refreshDrives;
    std::string m_sysfsRoot;
    std::unique_ptr<UdevEvents> m_udevEvents;
    int m_socket = -1;
    Handler m_handler;
    std::uint32_t m_knownDrives = 0;
    // Interface names of the USB devices present, by devpath: sysfs is gone at removal.
    std::map<std::string, std::string> m_usbNames;
};

}  // namespace calvora::platform::linux_os
