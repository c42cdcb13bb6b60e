// The pump between device notifications and the event loop: a burst is delivered at once.
#include <fcntl.h>
#include <unistd.h>

#include <QtTest>
#include <vector>

#include "drives/device_notification_pump.h"

using calvora::drives::DeviceNotificationPump;
using calvora::drives::NotificationPace;

namespace {

// Notifications that arrive as bytes on a pipe; a dispatch reads all that is pending and
// records how many it found.
class PipeNotifications final : public calvora::platform::DeviceNotifications {
public:
    PipeNotifications() {
        int ends[2];
        QVERIFY(::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0);
        m_read = ends[0];
        m_write = ends[1];
    }
    ~PipeNotifications() override {
        ::close(m_read);
        ::close(m_write);
    }

    void subscribe(Handler) override {}
    void unsubscribe() override {}
    int pollDescriptor() const override { return m_read; }
    void dispatchPending() override {
        char buffer[64];
        int found = 0;
        for (ssize_t got; (got = ::read(m_read, buffer, sizeof buffer)) > 0;) {
            found += static_cast<int>(got);
        }
        dispatches.push_back(found);
    }

    void arrive() { QVERIFY(::write(m_write, "x", 1) == 1); }

    // Notifications found by each dispatch, in order.
    std::vector<int> dispatches;

private:
    int m_read = -1;
    int m_write = -1;
};

}  // namespace

class NotificationPumpTest : public QObject {
    Q_OBJECT

private slots:
    void aBurstIsDeliveredInOneDispatch() {
        PipeNotifications notifications;
        DeviceNotificationPump pump(
            notifications, nullptr,
            NotificationPace{std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        // The first notification is seen; the rest of the burst comes while the pump gathers.
        notifications.arrive();
        QCoreApplication::processEvents();
        notifications.arrive();
        QCoreApplication::processEvents();
        notifications.arrive();
        QTRY_COMPARE(notifications.dispatches.size(), std::size_t(1));
        QCOMPARE(notifications.dispatches[0], 3);
    }

    void notificationsSoonAfterADispatchWaitForTheSpacing() {
        PipeNotifications notifications;
        // A spacing far longer than the few event-loop turns below.
        DeviceNotificationPump pump(
            notifications, nullptr,
            NotificationPace{std::chrono::milliseconds(1), std::chrono::milliseconds(1500)});
        notifications.arrive();
        QTRY_COMPARE(notifications.dispatches.size(), std::size_t(1));
        for (int i = 0; i < 4; ++i) {
            notifications.arrive();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(notifications.dispatches.size(), std::size_t(2), 10000);
        QCOMPARE(notifications.dispatches[1], 4);
    }
};

QTEST_MAIN(NotificationPumpTest)
#include "notification_pump_test.moc"
