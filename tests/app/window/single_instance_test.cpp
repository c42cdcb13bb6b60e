// The single-instance socket as root sees it when another user got there first: root's copy
// neither believes nor answers a socket it does not own. Needs root to act as a second user.
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "window/single_instance.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three places another user can hold the socket the program looks for.
enum class Squat {
    SocketAtTheOldName,  // <temp>/Calvora-<uid> is another user's socket
    OpenFolder,          // <temp>/Calvora-<uid> is another user's folder with a socket in it
    SocketInOurFolder,   // our own private folder, but the listener runs as another user
};

// Another user (nobody) listening where root's copy looks, answering any activation.
class Squatter {
public:
    // The child arms a 20-second alarm so it ends even if the parent never kills it, and exits
    // with serve()'s code.
    Squatter(Squat squat, const fs::path& place, uid_t other) {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(20);
            ::_exit(serve(squat, place, other));
        }
    }
    // Kills the listener and reaps it so no child outlives the test.
    ~Squatter() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    // In the child: only system calls, no allocation.
    static int serve(Squat squat, const fs::path& place, uid_t other) {
        // Return codes 2 to 5 tell which step failed as the child's exit status.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath =
            squat == Squat::SocketAtTheOldName ? place.string() : (place / "Calvora").string();
        // One byte is kept back, and the address was zeroed, so the path always ends with a
        // terminator.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        // Bound while still root in root's owner-only folder, so the socket file belongs to root,
        // while the listening process runs as the other user.
        if (squat == Squat::SocketInOurFolder) {
            // Bound in root's folder, then listening as the other user.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::setuid(other) != 0) {
                return 2;
            }
        } else {
            // The user is changed first so the folder and socket are created by, and belong to,
            // the other user.
            if (::setuid(other) != 0) {
                return 2;
            }
            // chmod after mkdir because the umask can narrow the mode mkdir gives.
            if (squat == Squat::OpenFolder &&
                (::mkdir(place.c_str(), 0777) != 0 || ::chmod(place.c_str(), 0777) != 0)) {
                return 3;
            }
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                return 4;
            }
            ::chmod(socketPath.c_str(), 0777);
        }
        if (::listen(fd, 4) != 0) {
            return 5;
        }
        // Answers every client that sends something, so a copy believing this socket would report
        // a successful activation.
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            char buffer[64];
            if (client >= 0 && ::read(client, buffer, sizeof buffer) > 0) {
                const char answer[] = "activated\n";
                (void)!::write(client, answer, sizeof answer - 1);
            }
            ::close(client);
        }
    }

    pid_t m_pid = -1;
};

class SingleInstanceSquatTest : public ::testing::TestWithParam<Squat> {
protected:
    void SetUp() override {
        const passwd* nobody = ::getpwnam("nobody");
        // Skipped unless running as root with a nobody account.
        if (::geteuid() != 0 || nobody == nullptr) {
            GTEST_SKIP() << "acting as a second user (nobody) needs root";
        }
        m_other = nobody->pw_uid;
        // Static because QCoreApplication keeps the argc and argv it is given; only one
        // application is made per process.
        static int argc = 1;
        static char name[] = "single_instance_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            static QCoreApplication application(argc, argv);
        }
        std::string pattern = (fs::temp_directory_path() / "calvora-squat-XXXXXX").string();
        // A unique folder replaces /tmp for the test.
        m_temp = ::mkdtemp(pattern.data());
        // World-writable with the sticky bit, so nobody can create the squatted entries in it.
        fs::permissions(m_temp, fs::perms::all | fs::perms::sticky_bit);  // like /tmp
        m_runtime = m_temp / "runtime";
        fs::create_directory(m_runtime);
        // Owner-only, like a real runtime folder.
        fs::permissions(m_runtime, fs::perms::owner_all);
        // Originals kept so TearDown can restore them.
        remember("TMPDIR");
        remember("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", m_temp.c_str(), 1);
        // Only SocketInOurFolder uses a runtime folder; the other cases leave XDG_RUNTIME_DIR
        // unset.
        if (GetParam() == Squat::SocketInOurFolder) {
            ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");  // as under sudo
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_environment) {
            // Restores each saved value, or removes the variable if it had none.
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(m_temp, ignored);
    }

    fs::path squatPlace() const {
        // Where the squatter binds: the runtime folder itself, or "Calvora-" plus the real uid
        // inside the temporary folder.
        return GetParam() == Squat::SocketInOurFolder
                   ? m_runtime
                   : m_temp / ("Calvora-" + std::to_string(::getuid()));
    }
    void remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        m_environment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    uid_t m_other = 0;
    fs::path m_temp;
    fs::path m_runtime;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_environment;
};

TEST_P(SingleInstanceSquatTest, AnotherUsersSocketIsNotBelieved) {
    Squatter squatter(GetParam(), squatPlace(), m_other);
    const fs::path socket =
        GetParam() == Squat::SocketAtTheOldName ? squatPlace() : squatPlace() / "Calvora";
    // Waits up to 200 × 10 ms = 2 s for the socket to appear; symlink_status checks the entry
    // itself without following it.
    for (int i = 0; i < 200 && !fs::exists(fs::symlink_status(socket)); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));
    // Let the other user's copy reach listen().
    std::this_thread::sleep_for(100ms);

    calvora::window::SingleInstance instance(QStringLiteral("Calvora"));
    // Even though the socket answers "activated", the copy must not report reaching a running
    // copy; the server name is printed on failure.
    EXPECT_FALSE(instance.activateRunningCopy(1000)) << instance.serverName().toStdString();
    if (GetParam() != Squat::SocketInOurFolder) {
        // Nothing of ours is made in a place another user controls: this copy runs alone.
        EXPECT_FALSE(instance.listen());
    }
    // The other user's socket must still be there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
}

INSTANTIATE_TEST_SUITE_P(Squats, SingleInstanceSquatTest,
                         ::testing::Values(Squat::SocketAtTheOldName, Squat::OpenFolder,
                                           Squat::SocketInOurFolder));

TEST(SingleInstance, TwoCopiesOfOneUserFindEachOther) {
    static int argc = 1;
    static char name[] = "single_instance_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication application(argc, argv);
    }
    std::string pattern = (fs::temp_directory_path() / "calvora-instance-XXXXXX").string();
    // A fresh runtime folder makes the server name predictable for the check below.
    const fs::path runtime = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    calvora::window::SingleInstance first(QStringLiteral("CalvoraTest"));
    ASSERT_TRUE(first.listen());
    bool activated = false;
    QObject::connect(&first, &calvora::window::SingleInstance::activationRequested,
                     [&activated] { activated = true; });
    // The second copy runs on another thread, because the main thread must keep processing events
    // for the first to accept.
    std::thread later([] {
        calvora::window::SingleInstance second(QStringLiteral("CalvoraTest"));
        EXPECT_TRUE(second.activateRunningCopy(3000));
    });
    // Up to 500 rounds of at most 10 ms of events plus a 10 ms sleep, ending early once activated.
    for (int i = 0; i < 500 && !activated; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(10ms);
    }
    later.join();
    EXPECT_TRUE(activated);
    // The server lives directly in the runtime folder, under the name given.
    EXPECT_EQ(first.serverName().toStdString(), (runtime / "CalvoraTest").string());
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
}

}  // namespace
