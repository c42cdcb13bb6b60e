#pragma once

#include <QDBusConnection>
#include <QString>

namespace calvora::window {

// A short message on the desktop, for a user who is looking at another window.
class DesktopNotices {
public:
    virtual ~DesktopNotices() = default;

    virtual void notify(const QString& summary, const QString& body) = 0;
};

// org.freedesktop.Notifications on a session bus. The call does not wait for an answer, and
// where no notification service runs (or there is no bus at all) nothing happens.
class FreedesktopNotices final : public DesktopNotices {
public:
    explicit FreedesktopNotices(QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& summary, const QString& body) override;

private:
    QDBusConnection m_bus;
};

}  // namespace calvora::window
