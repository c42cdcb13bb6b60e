#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

#include "platform/device_notifications.h"

class QSocketNotifier;

namespace calvora::drives {

// How the pump groups notifications: it waits `gather` after the first one of a burst for the
// rest (a stick brings its disk, then its partitions), and lets at least `spacing` pass between
// two deliveries, so a machine where block devices come and go all the time (loop devices of
// containers and tests) costs one rescan per spacing, not one per event.
struct NotificationPace {
    std::chrono::milliseconds gather{100};
    std::chrono::milliseconds spacing{2000};
};

// Lets the event loop deliver device notifications: watches the notifications' descriptor and
// dispatches what is pending on the user-interface thread, a burst at a time.
class DeviceNotificationPump final : public QObject {
    Q_OBJECT

public:
    explicit DeviceNotificationPump(platform::DeviceNotifications& notifications,
                                    QObject* parent = nullptr, NotificationPace pace = {});

private:
    void notificationsPending();
    void deliver();

    platform::DeviceNotifications& m_notifications;
    NotificationPace m_pace;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_delivery;
    QElapsedTimer m_sinceDelivery;
};

}  // namespace calvora::drives
