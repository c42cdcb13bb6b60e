// How soon after its start the main window takes clicks, whatever the network does:
//   startup_responsiveness PATH_TO_CLVRA [RUNS]
// clvra starts offscreen in a home of its own, with the splash and the licence agreement off.
// The moment it takes input is the moment its event loop answers a later copy's activation on
// the single-instance socket: clicks wait in the same loop. The update check at start goes to
// the real update server through an HTTPS proxy that is, in turn: absent (the network as it is
// here), a closed port (no network), and a local server that accepts and never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// A listening socket that nobody reads: the kernel completes every handshake.
int silentListener(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Milliseconds from the start until the running copy answered; -1 when it never did.
double millisecondsUntilAnswered(const QString& program, const QString& proxy) {
    QTemporaryDir home;
    const QString root = home.path();
    for (const char* folder : {"/home", "/config/dorvante/Calvora", "/state", "/run"}) {
        QDir().mkpath(root + QLatin1String(folder));
    }
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::ofstream((root + "/config/dorvante/Calvora/config.ini").toStdString())
        << "[LastChoice]\nSplash=0\nLicense=0\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root + "/home");
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_STATE_HOME", root + "/state");
    environment.insert("XDG_RUNTIME_DIR", root + "/run");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QLatin1String(name));
    }
    if (!proxy.isEmpty()) {
        environment.insert("https_proxy", proxy);
    }

    QProcess clvra;
    clvra.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    clvra.start(program, {});
    double answeredAfter = -1;
    while (clock.elapsed() < 60000 && clvra.state() != QProcess::NotRunning) {
        QLocalSocket socket;
        socket.connectToServer(root + "/run/Calvora");
        if (socket.waitForConnected(100)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
            if (socket.waitForReadyRead(60000) && socket.readAll().contains("activated")) {
                answeredAfter = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        QThread::msleep(5);
    }
    clvra.terminate();
    if (!clvra.waitForFinished(30000)) {
        clvra.kill();
        clvra.waitForFinished();
    }
    return answeredAfter;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH_TO_CLVRA [RUNS]\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    int silentPort = 0;
    const int silent = silentListener(silentPort);
    int closedPort = 0;
    ::close(silentListener(closedPort));  // nobody listens there any more

    const struct {
        const char* what;
        QString proxy;
    } cases[] = {
        {"network as it is", {}},
        {"no network (proxy port closed)", QStringLiteral("http://127.0.0.1:%1").arg(closedPort)},
        {"server accepts, never answers", QStringLiteral("http://127.0.0.1:%1").arg(silentPort)},
    };
    std::printf("%-34s %s\n", "case", "takes clicks after (ms), each run");
    for (const auto& c : cases) {
        std::printf("%-34s", c.what);
        for (int run = 0; run < runs; ++run) {
            std::printf(" %8.1f", millisecondsUntilAnswered(program, c.proxy));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    ::close(silent);
    return 0;
}
