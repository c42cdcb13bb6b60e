// The disk service judges every request for the user pkexec was started by, as a hostile local
// user would meet it: the real program over pipes with PKEXEC_UID naming the test user, real
// polkitd answering that user's questions by a rules file, and loop devices this test attaches
// over its own image files, some of them the user's and some root's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/polkit_check.h"
#include "polkit_session.h"
#include "storage/protocol/device_identity.h"
#include "storage/protocol/disk_protocol.h"
#include "storage/protocol/line_channel.h"

#include "storage_test_shell.h"

namespace calvora::testing {
namespace {
namespace fs = std::filesystem;
namespace lx = platform::linux_os;
using calvora::testing::LoopStickTest;
using storage::protocol::DeviceIdentity;
using storage::protocol::LineChannel;
using storage::protocol::Message;
using storage::testing::contentOf;
using storage::testing::isMounted;
using storage::testing::shell;

const auto* const kPolkit = ::testing::AddGlobalTestEnvironment(
    new PolkitEnvironment(PolkitSession::Options{CALVORA_SERVICE_FOLDER}));

// Who started the service, as the service's parent process.
enum class Parent {
    Root,        // root started it for the user (runuser -u USER -- pkexec, sudo -u)
    BecameRoot,  // the user's process, which later became root with the same pid and start time
                 // (it exec'd a set-user-id program such as pkexec)
    Reused,      // the parent went, and a root process got its pid
};

// What one request brought back: the last message, and for a run its report lines and verdict.
struct Exchange {
    Message last{"none", {}};
    std::string texts;
    bool succeeded = false;
    const std::string& field(const char* key) const {
        static const std::string kNone = "(none)";
        const std::string* value = last.field(key);
        return value != nullptr ? *value : kNone;
    }
};

// The real service, for the test user, under a parent of the given kind.
class ServiceForTheUser {
public:
    ServiceForTheUser(Parent parent, uid_t user) : m_user(user) {
        int toService[2];
        int fromService[2];
        int control[2];
        int answer[2];
        EXPECT_EQ(::pipe2(toService, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromService, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(control, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(answer, O_CLOEXEC), 0);
        if (parent == Parent::Root) {
            m_service = startService(toService[0], fromService[1]);
        } else {
            m_parent = ::fork();
            if (m_parent == 0) {
                // Only the parent's own ends: the service's input ends when the test's does.
                for (const int fd : {toService[1], fromService[0], control[1], answer[0]}) {
                    ::close(fd);
                }
                if (parent == Parent::BecameRoot &&
                    ::setresuid(m_user, m_user, 0) != 0) {  // the user, able to become root
                    ::_exit(2);
                }
                startService(toService[0], fromService[1]);
                char command = 0;
                while (::read(control[0], &command, 1) == 1 && command == 'r') {
                    const char done = ::setresuid(0, 0, 0) == 0 ? 'k' : 'e';
                    if (::write(answer[1], &done, 1) != 1) {
                        ::_exit(3);
                    }
                }
                ::_exit(0);
            }
        }
        ::close(toService[0]);
        ::close(fromService[1]);
        ::close(control[0]);
        ::close(answer[1]);
        m_control = control[1];
        m_answer = answer[0];
        m_channel.emplace(fromService[0], toService[1]);
        m_in = fromService[0];
        m_out = toService[1];
        // The service pins its caller before it reads the greeting.
        EXPECT_EQ(ask(storage::protocol::helloMessage()).last.name, "hello");
    }
    ~ServiceForTheUser() {
        // The service ends with its input; a parent of the test's own with its control pipe.
        for (const int fd : {m_out, m_in, m_control, m_answer}) {
            ::close(fd);
        }
        if (m_stranger > 0) {
            ::kill(m_stranger, SIGKILL);
        }
        for (const pid_t pid : {m_stranger, m_parent, m_service}) {
            if (pid > 0) {
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

    // The parent of kind BecameRoot becomes root now.
    void parentBecomesRoot() {
        const char command = 'r';
        char done = 0;
        ASSERT_EQ(::write(m_control, &command, 1), 1);
        ASSERT_EQ(::read(m_answer, &done, 1), 1);
        ASSERT_EQ(done, 'k');
    }
    // The parent goes; a root process of its own gets the parent's pid. False when the pid
    // could not be had again.
    bool parentsPidTakenByRoot() {
        ::close(m_control);
        m_control = -1;
        const pid_t gone = m_parent;
        ::waitpid(gone, nullptr, 0);
        m_parent = -1;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::ofstream("/proc/sys/kernel/ns_last_pid") << gone - 1;
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            if (child == gone) {
                m_stranger = child;
                return true;
            }
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        return false;
    }

    // Sends the request; a run's callbacks are answered "go on" until it is done.
    Exchange ask(const Message& request) {
        Exchange exchange;
        EXPECT_TRUE(m_channel->writeLine(storage::protocol::encodeMessage(request)));
        while (std::optional<LineChannel::Line> line = m_channel->readLine()) {
            std::string error;
            std::optional<Message> message = storage::protocol::decodeMessage(line->text, error);
            if (!message) {
                break;
            }
            exchange.last = *message;
            if (message->name != "callback") {
                break;
            }
            if (const std::string* text = message->field("text")) {
                exchange.texts += *text + "\n";
            }
            if (*message->field("code") == "11") {
                exchange.succeeded = *message->field("flag") == "1";
            }
            m_channel->writeLine("answer go=1");
        }
        return exchange;
    }

private:
    pid_t startService(int input, int output) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::getuid() != 0 && ::setresuid(0, 0, 0) != 0) {
                ::_exit(2);
            }
            ::dup2(input, STDIN_FILENO);
            ::dup2(output, STDOUT_FILENO);
            const std::string uid = "PKEXEC_UID=" + std::to_string(m_user);
            char* environment[] = {const_cast<char*>(uid.c_str()),
                                   const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
            ::execle(kService, kService, nullptr, environment);
            ::_exit(127);
        }
        return child;
    }

    static constexpr const char* kService = CALVORA_SERVICE_FOLDER "/clvra-disk-service";
    uid_t m_user;
    pid_t m_service = -1;
    pid_t m_parent = -1;
    pid_t m_stranger = -1;
    int m_control = -1;
    int m_answer = -1;
    int m_in = -1;
    int m_out = -1;
    std::optional<LineChannel> m_channel;
};

storage::protocol::FormatRequestFields formatRequest(const DeviceIdentity& device, bool fixed) {
    storage::protocol::FormatRequestFields request;
    request.device = device;
    request.root = "F:\\";
    request.fileSystemName = "FAT32";
    request.labelUtf8 = "WIPED";
    request.quick = true;
    request.allowFixed = fixed;
    request.oemCodePage = "CP437";
    return request;
}

class CallerTest : public LoopStickTest<RealPolkitTest> {
protected:
    CallerTest() : LoopStickTest("calvora-caller", {"mkfs.fat", "mkfs.ext2"}) {}
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        fs::create_directories(sticks().folder() / "roots");
        fs::permissions(sticks().folder() / "roots", fs::perms::owner_all);
    }
    void TearDown() override {
        for (const std::string& folder : m_mounted) {
            shell("umount " + folder);
        }
        LoopStickTest::TearDown();
    }

    // A loop device over an image the test user owns: a removable drive for that user.
    std::string usersStick(const std::string& name) {
        const std::string loop = sticks().stick(name, "KEEPME", "the user's data");
        EXPECT_EQ(::chown(sticks().imageOf(loop).c_str(), polkit().testUid(), polkit().testGid()),
                  0);
        return loop;
    }
    // A loop device over root's image (0600 in a 0700 folder): a fixed drive for the test user.
    std::string rootsStick(const std::string& name) {
        const std::string loop = sticks().stick("roots/" + name, "KEEPME", "root's secret");
        EXPECT_EQ(::chmod(sticks().imageOf(loop).c_str(), 0600), 0);
        return loop;
    }
    DeviceIdentity identity(const std::string& loop) {
        std::optional<DeviceIdentity> found = storage::protocol::identityOfDevice(loop);
        EXPECT_TRUE(found) << loop;
        return found.value_or(DeviceIdentity{});
    }
    // Mounts the device's ext2 as root does, outside the service.
    std::string mountAsRoot(const std::string& loop, const std::string& name) {
        const std::string folder = (sticks().folder() / name).string();
        fs::create_directories(folder);
        shell("mkfs.ext2 -q -F " + sticks().ours(loop));
        EXPECT_EQ(shell("mount -t ext2 " + sticks().ours(loop) + " " + folder + " && echo ok"),
                  "ok\n");
        m_mounted.push_back(folder);
        return folder;
    }
    void grant(PolkitRuleAnswer fixed, PolkitRuleAnswer others = PolkitRuleAnswer::No) {
        polkit().setRules({{lx::kFormatActionId, PolkitRuleAnswer::Yes},
                           {lx::kFormatFixedActionId, fixed},
                           {lx::kUnmountOthersActionId, others}});
    }

    std::vector<std::string> m_mounted;
};

// Finding: the caller chose the polkit subject of format-fixed. Whoever the parent is or
// becomes, polkit is asked about the user pkexec was started by, and about nobody once the
// parent has gone.
TEST_F(CallerTest, TheFixedDrivesAuthorizationIsAskedForThePinnedUserOnly) {
    struct Case {
        const char* what;
        Parent parent;
        PolkitRuleAnswer fixed;
        bool formatted;
    };
    for (const Case& c : {
             Case{"a root parent", Parent::Root, PolkitRuleAnswer::No, false},
             Case{"the user's parent that became root", Parent::BecameRoot, PolkitRuleAnswer::No,
                  false},
             Case{"the parent's pid reused by root", Parent::Reused, PolkitRuleAnswer::Yes, false},
             Case{"the user allowed fixed drives", Parent::Root, PolkitRuleAnswer::Yes, true},
         }) {
        SCOPED_TRACE(c.what);
        const std::string loop = rootsStick(std::string("subject-") + std::to_string(c.formatted) +
                                            std::to_string(static_cast<int>(c.parent)) + ".img");
        const std::string before = contentOf(sticks().imageOf(loop));
        grant(c.fixed);
        ServiceForTheUser service(c.parent, polkit().testUid());
        if (c.parent == Parent::BecameRoot) {
            service.parentBecomesRoot();
        }
        if (c.parent == Parent::Reused && !service.parentsPidTakenByRoot()) {
            GTEST_SKIP() << "the parent's pid could not be had again (ns_last_pid)";
        }
        const Exchange run =
            service.ask(storage::protocol::formatMessage(formatRequest(identity(loop), true)));
        EXPECT_EQ(run.succeeded, c.formatted) << run.texts;
        EXPECT_EQ(contentOf(sticks().imageOf(loop)) != before, c.formatted);
    }
}

// Finding: every writable loop device counted as a removable stick. One over a file the user
// cannot write is a fixed drive for that user, for every request; one over the user's own file
// stays a removable drive.
TEST_F(CallerTest, ALoopDeviceOverAFileTheUserCannotWriteIsAFixedDrive) {
    grant(PolkitRuleAnswer::No);
    const std::string roots = rootsStick("roots.img");
    const std::string users = usersStick("users.img");
    const std::string before = contentOf(sticks().imageOf(roots));
    ServiceForTheUser service(Parent::Root, polkit().testUid());

    const Exchange format =
        service.ask(storage::protocol::formatMessage(formatRequest(identity(roots), false)));
    EXPECT_FALSE(format.succeeded);
    EXPECT_NE(format.texts.find("is a fixed drive"), std::string::npos) << format.texts;
    const Exchange mount = service.ask(storage::protocol::mountMessage(identity(roots)));
    EXPECT_EQ(mount.field("path"), "(none)") << "root's secret stays root's";
    EXPECT_NE(mount.field("reason").find("is a fixed drive"), std::string::npos);
    const Exchange volume = service.ask(storage::protocol::volumeMessage(identity(roots)));
    EXPECT_EQ(volume.field("found"), "0");
    EXPECT_EQ(volume.field("label"), "(none)") << "nothing of a drive the user may not format";
    // The probe writes, though it puts everything back: judged as a format.
    const Exchange probe = service.ask(storage::protocol::probeMessage(identity(roots)));
    EXPECT_EQ(probe.last.name, "probe");
    EXPECT_NE(probe.field("reason").find("is a fixed drive"), std::string::npos)
        << probe.field("reason");
    EXPECT_TRUE(contentOf(sticks().imageOf(roots)) == before);

    EXPECT_EQ(service.ask(storage::protocol::volumeMessage(identity(users))).field("label"),
              "KEEPME");
    const std::string usersBefore = contentOf(sticks().imageOf(users));
    const Exchange ownProbe = service.ask(storage::protocol::probeMessage(identity(users)));
    EXPECT_EQ(ownProbe.field("outcome"), "done") << ownProbe.texts << ownProbe.field("reason");
    EXPECT_EQ(ownProbe.field("holds-all"), "1");
    EXPECT_EQ(ownProbe.field("kept"), "1");
    EXPECT_TRUE(contentOf(sticks().imageOf(users)) == usersBefore);
    const Exchange own =
        service.ask(storage::protocol::formatMessage(formatRequest(identity(users), false)));
    EXPECT_TRUE(own.succeeded) << own.texts;
}

// Finding: release unmounted any file system that was not the system's, and power-off asked
// for no device rule. A fixed drive's mount stays without the fixed drives' authorization, and
// another user's mount without the administrator's (unmount-others).
TEST_F(CallerTest, ReleaseAndPowerOffObeyTheDeviceRulesAndOthersMountsNeedTheAdministrator) {
    const std::string fixed = rootsStick("fixed.img");
    const std::string removable = usersStick("removable.img");
    const std::string fixedFolder = mountAsRoot(fixed, "fixed-mount");
    const std::string theirFolder = mountAsRoot(removable, "their-mount");
    struct Case {
        const char* what;
        std::string device;
        std::string folder;
        PolkitRuleAnswer others;
        const char* outcome;
    };
    for (const Case& c : {
             Case{"a fixed disk's mount", fixed, fixedFolder, PolkitRuleAnswer::Yes, "refused"},
             Case{"root's mount of a removable drive", removable, theirFolder, PolkitRuleAnswer::No,
                  "no-permission"},
             Case{"the same with unmount-others", removable, theirFolder, PolkitRuleAnswer::Yes,
                  "granted"},
         }) {
        SCOPED_TRACE(c.what);
        grant(PolkitRuleAnswer::No, c.others);
        ServiceForTheUser service(Parent::Root, polkit().testUid());
        EXPECT_EQ(
            service.ask(storage::protocol::releaseMessage(identity(c.device))).field("outcome"),
            c.outcome);
        EXPECT_EQ(isMounted(c.folder), std::string(c.outcome) != "granted");
    }
    grant(PolkitRuleAnswer::No);
    ServiceForTheUser service(Parent::Root, polkit().testUid());
    const Exchange powerOff = service.ask(storage::protocol::powerOffMessage(identity(fixed)));
    EXPECT_EQ(powerOff.field("done"), "0");
    EXPECT_NE(powerOff.field("reason").find("is a fixed drive"), std::string::npos)
        << powerOff.field("reason");
}

// Finding: once something else had unmounted a mount of the service's (a format does), a mount
// request answered with the old folder, where nothing was mounted any more.
TEST_F(CallerTest, AMountGoneSinceIsMadeAfresh) {
    grant(PolkitRuleAnswer::No);
    const std::string loop = usersStick("remount.img");
    ServiceForTheUser service(Parent::Root, polkit().testUid());
    const std::string first =
        service.ask(storage::protocol::mountMessage(identity(loop))).field("path");
    ASSERT_TRUE(isMounted(first)) << first;
    ASSERT_EQ(shell("umount " + first + " && echo ok"), "ok\n");

    const std::string again =
        service.ask(storage::protocol::mountMessage(identity(loop))).field("path");
    EXPECT_TRUE(isMounted(again)) << again;
    EXPECT_TRUE(fs::exists(again + "/"));
    EXPECT_EQ(service.ask(storage::protocol::unmountMessage(identity(loop))).field("done"), "1");
}

}  // namespace
}  // namespace calvora::testing
