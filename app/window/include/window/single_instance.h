#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class QWidget;

namespace calvora::window {

// One running copy per user: the first copy listens on a local socket named after the
// program, in a folder only the user can reach; a later copy finds it there, asks it to come
// to the front and ends. Either side believes the other only when it runs as the same user.
// The later copy creates nothing but that folder, should it be missing: it only connects.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& programName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for this user.
    QString serverName() const { return m_name; }
    // True when a running copy answered; it has been asked to bring its window to the front.
    bool activateRunningCopy(int timeoutMs = 2000);
    // Starts listening; false when the socket cannot be made (the program runs on).
    bool listen();

signals:
    // A later copy asked this one to come to the front.
    void activationRequested();

private:
    void answerLaterCopy();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

// Brings a window to the front as a second start asks: restored when it was minimized, shown,
// raised and activated.
void bringToFront(QWidget& window);

}  // namespace calvora::window
