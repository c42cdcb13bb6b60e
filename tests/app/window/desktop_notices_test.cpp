// The desktop notice on a session bus of the test's own, with a small notification service.
#include "window/desktop_notices.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <string>

#include "main_window_fixture.h"

namespace calvora::window::testing {
namespace {

// A private session bus, started with dbus-daemon and stopped by its pid.
class PrivateSessionBus {
public:
    // With --fork the daemon keeps running after popen's shell ends. Because of 2>&1, an error
    // message would land in m_address, where running()'s "unix:" check rejects it.
    PrivateSessionBus() {
        std::FILE* output =
            ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>&1", "r");
        // m_pid stays -1, so running() is false and the tests skip.
        if (output == nullptr) {
            return;
        }
        char line[512];
        // The first output line is taken as the bus address and the second as the daemon's pid.
        if (std::fgets(line, sizeof line, output) != nullptr) {
            m_address = QString::fromLocal8Bit(line).trimmed();
        }
        if (std::fgets(line, sizeof line, output) != nullptr) {
            // atoi gives 0 for a line that is not a number, which running() treats as no bus.
            m_pid = std::atoi(line);
        }
        ::pclose(output);
    }
    // Only a pid that was read is signalled; otherwise the forked daemon is left alone.
    ~PrivateSessionBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
        }
    }
    bool running() const { return m_pid > 0 && m_address.startsWith(QStringLiteral("unix:")); }
    QString address() const { return m_address; }

private:
    QString m_address;
    pid_t m_pid = -1;
};

// org.freedesktop.Notifications as a desktop offers it, recording every Notify.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    QStringList received;  // "app|summary|body"

    // Any other interface or member returns false, so the message is left unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.Notifications") ||
            message.member() != QStringLiteral("Notify")) {
            return false;
        }
        const QList<QVariant> arguments = message.arguments();
        // Notify carries eight arguments: index 0 is the application name, 3 the summary and 4 the
        // body. A call with another count is answered but not recorded.
        if (arguments.size() == 8) {
            received.push_back(arguments[0].toString() + "|" + arguments[3].toString() + "|" +
                               arguments[4].toString());
        }
        // Every Notify gets a reply with id 1, so a caller waiting for an answer is not left
        // waiting.
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Events are pumped in 50 ms slices for up to 5000 ms. The last check decides the result, so a
// condition met at the deadline still counts.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

TEST(DesktopNotices, TheNoticeReachesTheNotificationServiceOfTheSessionBus) {
    application();
    PrivateSessionBus bus;
    if (!bus.running()) {
        GTEST_SKIP() << "dbus-daemon is needed (package dbus-daemon)";
    }
    QDBusConnection serviceSide =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("notification-service"));
    ASSERT_TRUE(serviceSide.isConnected());
    FakeNotificationService service;
    ASSERT_TRUE(serviceSide.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                  &service));
    ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // The notices use a second named connection, so the call really crosses the private bus.
    FreedesktopNotices notices(
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("calvora")));
    notices.notify(QStringLiteral("Calvora"), QStringLiteral("The format of drive E: is done."));
    ASSERT_TRUE(waitFor([&] { return !service.received.isEmpty(); }));
    // The application name and the summary are both "Calvora".
    EXPECT_EQ(service.received,
              QStringList{QStringLiteral("Calvora|Calvora|The format of drive E: is done.")});
    // Named connections stay registered in the process until they are removed, so each name is
    // dropped here.
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("calvora"));
}

TEST(DesktopNotices, WithoutANotificationServiceOrABusNothingHappens) {
    application();
    PrivateSessionBus bus;
    if (!bus.running()) {
        GTEST_SKIP() << "dbus-daemon is needed (package dbus-daemon)";
    }
    QElapsedTimer timer;
    timer.start();
    FreedesktopNotices noService(
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("no-service")));
    noService.notify(QStringLiteral("Calvora"), QStringLiteral("done"));
    // The path does not exist, so this connection never connects.
    FreedesktopNotices noBus(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/calvora-bus"), QStringLiteral("no-bus")));
    noBus.notify(QStringLiteral("Calvora"), QStringLiteral("done"));
    // Neither waits for an answer that does not come: a call that did would wait for D-Bus's
    // reply timeout of 25 s. The bound is below it with room for a busy machine.
    EXPECT_LT(timer.elapsed(), 20000);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
}  // namespace calvora::window::testing
