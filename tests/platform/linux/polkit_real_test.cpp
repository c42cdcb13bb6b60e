// The polkit question and pkexec against the real polkitd, as an ordinary test user whose
// rights come from a rules file. Needs root (to set that up); skips otherwise.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/linux_process.h"
#include "platform/linux/polkit_check.h"
#include "polkit_session.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;
using calvora::testing::PolkitGrant;
using calvora::testing::PolkitRuleAnswer;
using calvora::testing::UserRun;

const std::string kStandInService = CALVORA_STAND_IN_SERVICE;

// The session's own actions send pkexec on the stand-in to the format action.
const auto* const kPolkit = ::testing::AddGlobalTestEnvironment(
    new calvora::testing::PolkitEnvironment({fs::path(kStandInService).parent_path().string()}));

using RealPolkit = calvora::testing::RealPolkitTest;

TEST_F(RealPolkit, TheTestUserHasAdministratorRightsWhenPolkitWouldLetHimFormat) {
    struct Case {
        const char* name;
        std::vector<PolkitGrant> rules;
        bool removeRules;
        int expected;
    };
    const Case cases[] = {
        {"Granted", {{kFormatActionId, PolkitRuleAnswer::Yes}}, false, 1},
        {"AfterAPassword", {{kFormatActionId, PolkitRuleAnswer::AuthAdmin}}, false, 1},
        {"Refused", {{kFormatActionId, PolkitRuleAnswer::No}}, false, 0},
        {"GrantingNothing", {}, false, 0},
        // Without a session polkit uses the policy's allow_any: a password would do.
        {"PolicyDefaults", {}, true, 1},
    };
    for (const Case& c : cases) {
        if (c.removeRules) {
            polkit().removeRules();
        } else {
            polkit().setRules(c.rules);
        }
        const int answer = polkit().runAsTestUser([] {
            LinuxAdministratorRights rights;
            return rights.HasAdministratorRights() ? 1 : 0;
        });
        EXPECT_EQ(answer, c.expected) << c.name;
    }
}

TEST_F(RealPolkit, FormattingAFixedDiskIsAnsweredAsTheRulesSay) {
    struct Case {
        PolkitRuleAnswer rule;
        bool interactive;
        PolkitAnswer expected;
    };
    const Case cases[] = {
        {PolkitRuleAnswer::Yes, false, PolkitAnswer::Authorized},
        {PolkitRuleAnswer::AuthAdmin, false, PolkitAnswer::AfterAuthentication},
        // Asking is allowed, but no authentication agent runs for the test user.
        {PolkitRuleAnswer::AuthAdmin, true, PolkitAnswer::NotAuthorized},
        {PolkitRuleAnswer::No, false, PolkitAnswer::NotAuthorized},
        {PolkitRuleAnswer::No, true, PolkitAnswer::NotAuthorized},
    };
    for (const Case& c : cases) {
        // The format action granted beside it changes nothing for the fixed one.
        polkit().setRules(
            {{kFormatActionId, PolkitRuleAnswer::Yes}, {kFormatFixedActionId, c.rule}});
        const int answer = polkit().runAsTestUser([&] {
            return static_cast<int>(
                checkAuthorization(kFormatFixedActionId, ::getpid(), c.interactive));
        });
        EXPECT_EQ(answer, static_cast<int>(c.expected))
            << "rule " << static_cast<int>(c.rule) << ", interactive " << c.interactive;
    }
}

TEST_F(RealPolkit, RootAsksAboutAnotherUsersProcess) {
    // As the disk service will about its caller.
    polkit().setRules({{kFormatActionId, PolkitRuleAnswer::AuthAdmin},
                       {kFormatFixedActionId, PolkitRuleAnswer::No}});
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t caller = ::fork();
    if (caller == 0) {
        ::close(ready[0]);
        if (::setgid(polkit().testGid()) != 0 || ::setuid(polkit().testUid()) != 0) {
            ::_exit(1);
        }
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(checkAuthorization(kFormatFixedActionId, caller, false), PolkitAnswer::NotAuthorized);
    EXPECT_EQ(checkAuthorization(kFormatActionId, caller, false),
              PolkitAnswer::AfterAuthentication);
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    // A pid nobody has any more is not asked about at all.
    EXPECT_EQ(checkAuthorization(kFormatActionId, caller, false), PolkitAnswer::Unavailable);
}

TEST_F(RealPolkit, PkexecStartsTheServiceAsRootOnlyWhenTheRulesAllowIt) {
    struct Case {
        const char* name;
        std::vector<PolkitGrant> rules;
        bool startsAsRoot;
    };
    const Case cases[] = {
        {"FormatAndPkexecGranted",
         {{kFormatActionId, PolkitRuleAnswer::Yes}, calvora::testing::pkexecGrant(kStandInService)},
         true},
        {"GrantingNothing", {}, false},
        // pkexec of any other program does not open the door to this one.
        {"PkexecOfAnotherProgram", {calvora::testing::pkexecGrant("/usr/bin/id")}, false},
    };
    for (const Case& c : cases) {
        polkit().setRules(c.rules);
        const UserRun run = polkit().runProgramAsTestUser({"/usr/bin/pkexec", kStandInService});
        if (c.startsAsRoot) {
            EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
            EXPECT_EQ(run.out, "0 0\n") << c.name;  // real and effective user root
        } else {
            EXPECT_EQ(run.exitCode, 127) << c.name << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.name;
        }
    }
}

TEST_F(RealPolkit, TheFormatActionAloneLetsPkexecStartTheInstalledService) {
    if (!polkit().installedActions()) {
        GTEST_SKIP() << "an installed package's polkit actions name its own service";
    }
    // The action's exec.path names the stand-in: pkexec asks for the format action, not its own.
    polkit().setRules({{kFormatActionId, PolkitRuleAnswer::Yes}});
    const UserRun allowed = polkit().runProgramAsTestUser({"/usr/bin/pkexec", kStandInService});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(allowed.out, "0 0\n");

    polkit().setRules({calvora::testing::pkexecGrant(kStandInService)});
    const UserRun refused = polkit().runProgramAsTestUser({"/usr/bin/pkexec", kStandInService});
    EXPECT_EQ(refused.exitCode, 127) << refused.err;
    EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace calvora::platform::linux_os
