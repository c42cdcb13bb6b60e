/*
 * Paces device notifications on the user-interface thread. A readable poll descriptor switches the
 * notifier off and arms a single-shot timer. The timer's timeout dispatches everything pending,
 * stamps the delivery time and watches the descriptor again. With no descriptor, nothing is set
 * up.
 */
#include "drives/device_notification_pump.h"

#include <QSocketNotifier>
#include <algorithm>

namespace calvora::drives {

DeviceNotificationPump::DeviceNotificationPump(platform::DeviceNotifications& notifications,
                                               QObject* parent, NotificationPace pace)
    : QObject(parent), m_notifications(notifications), m_pace(pace) {
    const int descriptor = m_notifications.pollDescriptor();
    if (descriptor < 0) {
        return;  // notifications arrive as window messages, or not at all
    }
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            &DeviceNotificationPump::notificationsPending);
    m_delivery.setSingleShot(true);
    connect(&m_delivery, &QTimer::timeout, this, &DeviceNotificationPump::deliver);
}

void DeviceNotificationPump::notificationsPending() {
    // The descriptor stays readable until the burst is read: stop watching it meanwhile.
    m_notifier->setEnabled(false);
    auto wait = m_pace.gather;
    if (m_sinceDelivery.isValid()) {
        const auto sinceLast = std::chrono::milliseconds(m_sinceDelivery.elapsed());
        // After a recent delivery this waits out the rest of the spacing: with the default pace
        // and a delivery 500 ms ago, max(100, 2000 - 500) gives 1500 ms. Once the spacing has
        // passed, the difference goes negative and gather wins.
        wait = std::max(wait, m_pace.spacing - sinceLast);
    }
    m_delivery.start(wait);
}

void DeviceNotificationPump::deliver() {
    m_notifications.dispatchPending();
    m_sinceDelivery.start();
    m_notifier->setEnabled(true);
}

}  // namespace calvora::drives
