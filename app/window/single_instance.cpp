#include "window/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace calvora::window {
namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kActivated[] = "activated\n";

// The user's runtime folder is private to the user and to the session; without one the name
// carries the user id.
QString socketName(const QString& programName) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime + QLatin1Char('/') + programName;
    }
    return programName + QLatin1Char('-') + QString::number(::getuid());
}

}  // namespace

SingleInstance::SingleInstance(const QString& programName, QObject* parent)
    : QObject(parent), m_name(socketName(programName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunningCopy(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(timeoutMs);
    // The answer tells that the running copy is in its message loop; a copy that is still
    // starting answers once it gets there.
    socket.waitForReadyRead(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answerLaterCopy);
    if (m_server->listen(m_name)) {
        return true;
    }
    // A socket file left by a copy that did not end cleanly: nobody answered on it above.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void SingleInstance::answerLaterCopy() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains('\n')) {
                emit activationRequested();
                socket->write(kActivated);
                socket->flush();
            }
        });
    }
}

}  // namespace calvora::window
