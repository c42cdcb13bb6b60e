#include "window/desktop_notices.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace calvora::window {

namespace {
constexpr int kShowForMilliseconds = 10000;
}

FreedesktopNotices::FreedesktopNotices(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FreedesktopNotices::notify(const QString& summary, const QString& body) {
    if (!m_bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Calvora") << 0u << QStringLiteral("calvora") << summary << body
         << QStringList() << QVariantMap() << kShowForMilliseconds;
    // Without a service the bus answers with an error that nobody needs to read.
    call.setAutoStartService(true);
    m_bus.send(call);
}

}  // namespace calvora::window
