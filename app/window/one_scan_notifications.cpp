/*
 * Passes subscription, the poll descriptor and dispatch straight through to the platform's device
 * notifications. The one difference is that each dispatch runs under a DriveTable::ScanHold on the
 * shared drive table.
 */
#include "window/one_scan_notifications.h"

namespace calvora::window {

OneScanNotifications::OneScanNotifications(platform::DeviceNotifications& notifications,
                                           storage::discovery::DriveTable& table)
    : m_notifications(notifications), m_table(table) {}

void OneScanNotifications::subscribe(Handler handler) {
    m_notifications.subscribe(std::move(handler));
}

void OneScanNotifications::unsubscribe() {
    m_notifications.unsubscribe();
}

int OneScanNotifications::pollDescriptor() const {
    return m_notifications.pollDescriptor();
}

void OneScanNotifications::dispatchPending() {
    // The hold lasts until this method returns, so every handler that this dispatch runs finds it
    // in place.
    const storage::discovery::DriveTable::ScanHold oneScan(m_table);
    m_notifications.dispatchPending();
}

}  // namespace calvora::window
