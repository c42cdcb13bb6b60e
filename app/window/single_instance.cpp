#include "window/single_instance.h"

#include <unistd.h>

#include <cstdlib>

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include "platform/linux/local_socket_trust.h"

namespace calvora::window {
namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kActivated[] = "activated\n";

// The socket lies in a folder only this user can reach (the runtime folder, or a folder of the
// user's own under the temporary folder); empty when there is none, and this copy then runs
// alone.
QString socketName(const QString& programName) {
    const std::string folder = platform::linux_os::privateSocketFolder(
        programName.toStdString(), ::getuid(), std::getenv("XDG_RUNTIME_DIR"),
        std::getenv("TMPDIR"));
    if (folder.empty()) {
        return {};
    }
    return QString::fromStdString(folder) + QLatin1Char('/') + programName;
}

// Only a copy of this user's may ask for, or answer, an activation.
bool isSameUser(const QLocalSocket& socket) {
    return platform::linux_os::peerRunsAs(static_cast<int>(socket.socketDescriptor()), ::getuid());
}

}  // namespace

SingleInstance::SingleInstance(const QString& programName, QObject* parent)
    : QObject(parent), m_name(socketName(programName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunningCopy(int timeoutMs) {
    if (m_name.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs) || !isSameUser(socket)) {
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
    if (m_name.isEmpty()) {
        return false;
    }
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
        if (!isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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

void bringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace calvora::window
