/*
 * Checks that a version query against a server that accepts the connection but never replies still
 * lets queued Qt events run, through the client's wait callback, and then ends as a failed,
 * unanswered query. A QCoreApplication made once for the whole process supplies the event loop.
 * SilentListener supplies a listening socket that is never read from.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "update_fixture.h"

namespace calvora::services::update::test {
namespace {

// QCoreApplication keeps references to argc and argv, so they must outlive it, and only one may
// exist in a process; the function-local statics build it once, on the first call.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "responsive_check_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A server that takes connections and never says a word: the kernel completes the handshake
// for a listening socket, nobody ever reads or writes.
class SilentListener {
public:
    // Binds port 0 so the system picks a port; on any failure it returns with the port left at 0,
    // which the test asserts against.
    SilentListener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(UpdateServerTest, TheCheckLetsPostedEventsRunWhileTheServerNeverAnswers) {
    application();
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    m_webUpdate.setURL("http://127.0.0.1:" + std::to_string(silent.port()) + kControlPath);

    bool checking = false;
    bool ranWhileChecking = false;
    // The timer fires after 100 ms only if events get processed, and records whether the query was
    // still running at that moment.
    QTimer::singleShot(100, [&] { ranWhileChecking = checking; });
    // The window's pump; once the event has run there is nothing more to wait for.
    m_http.setWhileWaiting([&] {
        QCoreApplication::processEvents();
        return !ranWhileChecking;
    });

    // checking is true only around the query, so the timer sees true only when it runs during it.
    checking = true;
    const bool offered = m_webUpdate.queryNewVersion(false);
    checking = false;

    EXPECT_TRUE(ranWhileChecking);
    EXPECT_FALSE(offered);
    // The server accepted but never sent a reply, so the query counts as unanswered.
    EXPECT_FALSE(m_webUpdate.lastQueryAnswered());
    EXPECT_NE(logText().find("could not be downloaded"), std::string::npos) << logText();
}

}  // namespace
}  // namespace calvora::services::update::test
