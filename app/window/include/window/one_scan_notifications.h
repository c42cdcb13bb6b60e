#pragma once

#include "platform/device_notifications.h"
#include "storage/discovery/drive_table.h"

namespace calvora::window {

// The window's device notifications on Linux: each burst is delivered under one hold of the
// drive table, so the watcher's rescan also serves the drive list's refresh that it causes
// (the letters, each stick's device, the selected drive's label): one scan per burst.
class OneScanNotifications final : public platform::DeviceNotifications {
public:
    OneScanNotifications(platform::DeviceNotifications& notifications,
                         storage::discovery::DriveTable& table);

    void subscribe(Handler handler) override;
    void unsubscribe() override;
    int pollDescriptor() const override;
    void dispatchPending() override;

private:
    platform::DeviceNotifications& m_notifications;
    storage::discovery::DriveTable& m_table;
};

}  // namespace calvora::window
