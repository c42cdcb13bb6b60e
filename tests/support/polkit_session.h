#pragma once

// Real polkit for tests, as root on a machine without systemd: a system bus and polkitd (started
// only when none runs, and then stopped again by pid), the Calvora polkit actions, a test user,
// and a rules file that answers that user's questions.
//
//   #include "polkit_session.h"
//   using namespace calvora::testing;
//
//   // Once per test program, at namespace scope. Its folder is the exec.path of the format
//   // action when the session installs the actions itself.
//   const auto* const kPolkit = ::testing::AddGlobalTestEnvironment(
//       new PolkitEnvironment({"/path/to/build/folder/of/clvra-disk-service"}));
//
//   using ServiceTest = RealPolkitTest;  // skips, with the reason, without root or the tools
//
//   TEST_F(ServiceTest, StartsAsRootForTheTestUser) {
//       polkit().setRules({{"org.calvora.Calvora.format", PolkitRuleAnswer::Yes},
//                          pkexecGrant(servicePath)});
//       const UserRun run = polkit().runProgramAsTestUser({"/usr/bin/pkexec", servicePath});
//       ...
//       polkit().grantNothing();  // now the test user may do none of it
//       const int answer = polkit().runAsTestUser([] { return someCheckAsThatUser(); });
//   }
//
// Without the systemd login manager polkit sees every caller as outside an active session, so
// the policy's defaults ask for an administrator's password (auth_admin); the rules file is
// what decides for the test user. Test programs that use a session take turns: each holds a
// lock on /run/lock/calvora-polkit-test.lock while its session lives.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calvora::testing {

enum class PolkitRuleAnswer {
    Yes,        // authorized without a password
    No,         // not authorized
    AuthAdmin,  // an administrator must authenticate (the policy's own default here)
};

struct PolkitGrant {
    PolkitGrant(std::string action, PolkitRuleAnswer ruleAnswer = PolkitRuleAnswer::Yes,
                std::string onlyProgram = {})
        : actionId(std::move(action)), answer(ruleAnswer), program(std::move(onlyProgram)) {}

    std::string actionId;
    PolkitRuleAnswer answer = PolkitRuleAnswer::Yes;
    // With org.freedesktop.policykit.exec: the one program pkexec may start this way.
    std::string program;
};

inline constexpr const char* kPkexecActionId = "org.freedesktop.policykit.exec";

// pkexec may start this program (an absolute path) as root for the test user.
PolkitGrant pkexecGrant(const std::string& program);

struct UserRun {
    std::optional<int> exitCode;  // empty when it was killed or did not exit normally
    std::string out;
    std::string err;
};

class PolkitSession {
public:
    static constexpr const char* kTestUser = "calvoratest";

    struct Options {
        // The folder in the Calvora actions' exec.path, when the session installs them (that is,
        // when no installed package brought them): pkexec started on <folder>/clvra-disk-service
        // asks for org.calvora.Calvora.format.
        std::string serviceFolder = "/usr/lib/Calvora";
    };

    // Why a session cannot run here (not root, a tool missing); empty when it can.
    static std::string missingPrerequisite();

    // Waits for its turn, then starts what is missing. Throws std::runtime_error when
    // something cannot be set up; whatever it had started by then is stopped again.
    explicit PolkitSession(Options options);
    PolkitSession() : PolkitSession(Options{}) {}
    ~PolkitSession();
    PolkitSession(const PolkitSession&) = delete;
    PolkitSession& operator=(const PolkitSession&) = delete;

    // Writes the rules file: each grant's answer for the test user; every other Calvora action
    // and pkexec of any other program get No. Returns once polkitd uses the new rules.
    void setRules(const std::vector<PolkitGrant>& grants);
    // The rules file, granting nothing: the test user may neither format nor use pkexec.
    void grantNothing() { setRules({}); }
    // No rules file: the policy's defaults decide (auth_admin, since no session is active).
    void removeRules();

    uid_t testUid() const { return m_testUid; }
    gid_t testGid() const { return m_testGid; }
    // Whether this session started the system bus or polkitd itself.
    bool startedBus() const { return m_busPid > 0; }
    bool startedPolkitd() const { return m_polkitdPid > 0; }
    // Whether the Calvora actions are the session's own (with Options::serviceFolder), rather
    // than an installed package's (with /usr/lib/Calvora).
    bool installedActions() const { return m_installedPolicy; }

    // Runs `task` in a child process as the test user (its own group, no others); what it
    // returns is the child's exit code. -1 when the child did not exit normally or in time.
    int runAsTestUser(const std::function<int()>& task,
                      std::chrono::milliseconds patience = std::chrono::seconds(60)) const;

    // Runs a program as the test user, in /, with exactly this environment (PATH=/usr/bin:/bin
    // when none is given), and kills it when it has not ended in time.
    UserRun runProgramAsTestUser(
        const std::vector<std::string>& arguments,
        const std::map<std::string, std::string>& environment = {},
        std::chrono::milliseconds patience = std::chrono::seconds(60)) const;
    // The same as root, for the run a user's run is compared with.
    UserRun runProgram(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {},
                       std::chrono::milliseconds patience = std::chrono::seconds(60)) const;

private:
    void lockOut();
    void startBus();
    void startPolkitd();
    void ensureTestUser();
    void installActions();
    void startSubject();
    void waitForRules(const std::string& generation, bool present);
    void stopEverything() noexcept;

    Options m_options;
    int m_lockFd = -1;
    pid_t m_busPid = -1;
    pid_t m_polkitdPid = -1;
    pid_t m_subjectPid = -1;  // a process of the test user, to ask polkit about
    uid_t m_testUid = 0;
    gid_t m_testGid = 0;
    bool m_installedPolicy = false;
    bool m_wroteRules = false;
    int m_generation = 0;
    std::string m_logFolder;
};

// One session for the whole test program, set up before its first test and stopped after its
// last. Each program started by CTest for one test case gets its own.
class PolkitEnvironment : public ::testing::Environment {
public:
    explicit PolkitEnvironment(PolkitSession::Options options = {}) : m_options(options) {}
    void SetUp() override;
    void TearDown() override;

    // The running session, or null; whyNot() then says why.
    static PolkitSession* session();
    static const std::string& whyNot();

private:
    PolkitSession::Options m_options;
};

// A test that needs the session of PolkitEnvironment; it skips, with the reason, without one.
class RealPolkitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    PolkitSession& polkit() { return *m_session; }

private:
    PolkitSession* m_session = nullptr;
};

}  // namespace calvora::testing
