// The polkit question through pkcheck, without polkit: pkcheck's endings, the subject read from
// /proc, the run of the tool itself against stand-ins, and the administrator test's use of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/linux/linux_process.h"
#include "platform/linux/polkit_check.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates any missing parent folders, then replaces the file with text.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Group and others may read and run the script but not change it, which the trusted-path test
// needs for its good candidate.
fs::path writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
}

// Gives each answer a printable name for failure messages; the final return covers values outside
// the enum.
const char* nameOf(PolkitAnswer answer) {
    switch (answer) {
        case PolkitAnswer::Authorized:
            return "Authorized";
        case PolkitAnswer::AfterAuthentication:
            return "AfterAuthentication";
        case PolkitAnswer::NotAuthorized:
            return "NotAuthorized";
        case PolkitAnswer::Unavailable:
            return "Unavailable";
    }
    return "?";
}

// Exit 0 is authorized and 1 is not, whatever interactive says; exit 2 is AfterAuthentication only
// when interaction was not allowed, and 3 is not authorized; any other exit, a death with no
// status, or a tool that never started is Unavailable.
TEST(PolkitCheck, PkcheckEndingsMeanTheseAnswers) {
    struct Case {
        bool started;
        std::optional<int> exitStatus;
        bool interactive;
        PolkitAnswer expected;
    };
    const Case cases[] = {
        {true, 0, false, PolkitAnswer::Authorized},
        {true, 0, true, PolkitAnswer::Authorized},
        {true, 1, false, PolkitAnswer::NotAuthorized},
        {true, 1, true, PolkitAnswer::NotAuthorized},
        // The challenge: a password would do, but nobody may be asked.
        {true, 2, false, PolkitAnswer::AfterAuthentication},
        // Asking was allowed, yet no agent could ask: not authorized this time.
        {true, 2, true, PolkitAnswer::NotAuthorized},
        {true, 3, true, PolkitAnswer::NotAuthorized},
        {true, 3, false, PolkitAnswer::NotAuthorized},
        // An error inside polkit (no polkitd, an action nobody installed), bad options, a crash.
        {true, 127, false, PolkitAnswer::Unavailable},
        {true, 126, false, PolkitAnswer::Unavailable},
        {true, 4, true, PolkitAnswer::Unavailable},
        {true, std::nullopt, false, PolkitAnswer::Unavailable},
        {false, std::nullopt, false, PolkitAnswer::Unavailable},
    };
    for (const Case& c : cases) {
        const PkcheckRun run{c.started, c.exitStatus, "said something"};
        const PolkitVerdict verdict = interpretPkcheck(run, c.interactive);
        EXPECT_EQ(nameOf(verdict.answer), std::string(nameOf(c.expected)))
            << "started " << c.started << ", exit " << c.exitStatus.value_or(-1) << ", interactive "
            << c.interactive;
        // Every verdict carries a non-empty explanation.
        EXPECT_FALSE(verdict.explanation.empty());
    }
    // The diagnostics from pkcheck are carried into the explanation text.
    const PolkitVerdict failed = interpretPkcheck({true, 127, "Action x is not registered"}, false);
    EXPECT_NE(failed.explanation.find("Action x is not registered"), std::string::npos);
}

TEST(PolkitCheck, ReadsTheStartTimeAfterTheCommandName) {
    // 19 fields between the name and the start time (field 22), then the rest.
    const std::string middle = "S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
    // The start time must fit in unsigned long long: 18446744073709551615 is the largest value and
    // one more overflows; a missing field, trailing letters, a sign, a name without parentheses
    // and empty text all give nothing.
    const std::pair<std::string, std::optional<unsigned long long>> stats[] = {
        {"42 (clvra) " + middle + "987654 4096 100\n", 987654},
        // A name may hold blanks and parentheses; only the last ")" ends it.
        {"42 (a) b (c) 5 6) " + middle + "31 4096\n", 31},
        {"42 (x) " + middle + "18446744073709551615\n", 18446744073709551615ull},
        {"42 (x) " + middle + "18446744073709551616\n", std::nullopt},
        {"42 (x) " + middle, std::nullopt},
        {"42 (x) " + middle + "12ab 0\n", std::nullopt},
        {"42 (x) " + middle + "-5 0\n", std::nullopt},
        {"42 clvra S 1 2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : stats) {
        EXPECT_EQ(startTimeFromStat(text), expected) << text;
    }
}

TEST(PolkitCheck, ReadsTheRealUserFromTheStatus) {
    // The uid is the first number after a line that starts with Uid:, so the Uid: inside the Name
    // line is skipped; spaces separate like tabs, and a number beyond uid_t, a word or an empty
    // field gives nothing.
    const std::pair<std::string, std::optional<uid_t>> statuses[] = {
        {"Name:\tclvra\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n", 1000},
        {"Uid: 0 1000 1000 1000", 0},
        {"Name:\tUid: 5\nUid:\t7\t7\t7\t7\n", 7},
        {"Uid:\t\n", std::nullopt},
        {"Uid:\tme\t0\t0\t0\n", std::nullopt},
        {"Uid:\t99999999999\t0\n", std::nullopt},
        {"Name:\tclvra\n", std::nullopt},
    };
    for (const auto& [text, expected] : statuses) {
        EXPECT_EQ(realUidFromStatus(text), expected) << text;
    }
}

// Builds a fake /proc under a temporary folder: process 4242 with start time 123456 in field 22
// and real uid 1000.
class PolkitQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_proc.path() / "4242/stat",
                  "4242 (clvra) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 123456 0 0\n");
        writeFile(m_proc.path() / "4242/status", "Name:\tclvra\nUid:\t1000\t1000\t1000\t1000\n");
    }

    // Returns a runner that records each argument list it is given and answers with the fixed run,
    // so tests can check both what was asked and whether anything was asked at all.
    PkcheckRunner recordingRunner(PkcheckRun answer) {
        return [this, answer](const std::vector<std::string>& arguments) {
            m_calls.push_back(arguments);
            return answer;
        };
    }

    TempFolder m_proc;
    std::vector<std::vector<std::string>> m_calls;
};

TEST_F(PolkitQuestionTest, NamesTheProcessByPidStartTimeAndRealUser) {
    // A non-interactive exit 2 becomes AfterAuthentication; the subject is pid,start time,real
    // uid, and --allow-user-interaction is added only when interaction is allowed.
    const PolkitVerdict quiet = askPolkit(kFormatActionId, 4242, false,
                                          recordingRunner({true, 2, ""}), m_proc.path().string());
    EXPECT_EQ(quiet.answer, PolkitAnswer::AfterAuthentication);
    const PolkitVerdict asking = askPolkit(kFormatFixedActionId, 4242, true,
                                           recordingRunner({true, 0, ""}), m_proc.path().string());
    EXPECT_EQ(asking.answer, PolkitAnswer::Authorized);

    const std::vector<std::vector<std::string>> expected = {
        {"--action-id", "org.calvora.Calvora.format", "--process", "4242,123456,1000"},
        {"--action-id", "org.calvora.Calvora.format-fixed", "--process", "4242,123456,1000",
         "--allow-user-interaction"},
    };
    EXPECT_EQ(m_calls, expected);
}

TEST_F(PolkitQuestionTest, AProcessThatCannotBeReadIsNeverAskedAbout) {
    writeFile(m_proc.path() / "77/stat", "77 (gone) S 1\n");
    writeFile(m_proc.path() / "77/status", "Uid:\t0\t0\t0\t0\n");
    writeFile(m_proc.path() / "78/stat",
              "78 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 5 0\n");
    // Pid 99 has no files, 77's stat ends before field 22, 78 has no status file, and 0 and -1
    // have no entries either; each is Unavailable with a reason, and the runner is never called.
    for (const pid_t pid : {pid_t{99}, pid_t{77}, pid_t{78}, pid_t{0}, pid_t{-1}}) {
        const PolkitVerdict verdict = askPolkit(
            kFormatActionId, pid, false, recordingRunner({true, 0, ""}), m_proc.path().string());
        EXPECT_EQ(verdict.answer, PolkitAnswer::Unavailable) << pid;
        EXPECT_FALSE(verdict.explanation.empty()) << pid;
    }
    EXPECT_TRUE(m_calls.empty());
}

// The caller pinned when the service started is asked about with the user pkexec was started
// by, whatever the process at that pid has become since; a process that is not the caller any
// more (another start time: the pid was freed and reused, or gone) is never asked about.
TEST_F(PolkitQuestionTest, APinnedCallerIsAskedAboutWithItsPinnedUserWhileItLives) {
    std::string why;
    // pinCaller keeps the pid and its start time from stat but takes the uid from the PKEXEC_UID
    // text rather than from status; a non-numeric uid or a missing process gives nothing, with the
    // reason in why.
    const std::optional<ProcessIdentity> pinned =
        pinCaller(4242, "1001", m_proc.path().string(), why);
    ASSERT_TRUE(pinned) << why;
    EXPECT_EQ(pinned->uid, 1001u);
    EXPECT_FALSE(pinCaller(4242, "10x", m_proc.path().string(), why)) << "a bad PKEXEC_UID";
    EXPECT_FALSE(pinCaller(99, "1001", m_proc.path().string(), why)) << "no such parent";

    // The parent became root (it exec'd a set-user-id program): still the pinned user.
    writeFile(m_proc.path() / "4242/status", "Name:\tpkexec\nUid:\t0\t0\t0\t0\n");
    const PolkitVerdict asked =
        askPolkitAboutCaller(kFormatFixedActionId, *pinned, false, recordingRunner({true, 1, ""}),
                             m_proc.path().string());
    EXPECT_EQ(asked.answer, PolkitAnswer::NotAuthorized);
    // The subject carries the pinned uid 1001, not the 0 that status now shows.
    const std::vector<std::vector<std::string>> expected = {
        {"--action-id", "org.calvora.Calvora.format-fixed", "--process", "4242,123456,1001"}};
    EXPECT_EQ(m_calls, expected);

    // The pid now names another process.
    writeFile(m_proc.path() / "4242/stat",
              "4242 (sh) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 999999 0 0\n");
    // With the start time changed, the caller is gone: the answer is NotAuthorized, not
    // Unavailable, and the runner is not called again.
    const PolkitVerdict reused =
        askPolkitAboutCaller(kFormatFixedActionId, *pinned, true, recordingRunner({true, 0, ""}),
                             m_proc.path().string());
    EXPECT_EQ(reused.answer, PolkitAnswer::NotAuthorized) << reused.explanation;
    EXPECT_EQ(m_calls.size(), 1u) << "polkit is not asked about another process";
}

TEST(PolkitCheck, ReadsThisProcessFromTheRealProc) {
    std::string why;
    // Against the real /proc, the uid read is the real uid, matching getuid.
    const std::optional<ProcessIdentity> self = readProcessIdentity(::getpid(), "/proc", why);
    ASSERT_TRUE(self) << why;
    EXPECT_EQ(self->uid, ::getuid());
    EXPECT_GT(self->startTime, 0u);
}

TEST(RunPkcheck, PassesTheArgumentsAndReturnsTheExitStatusAndStandardError) {
    TempFolder folder;
    const fs::path record = folder.path() / "arguments";
    // The script writes each argument on its own line, writes one line to standard error and one
    // to standard output, and exits 3.
    const fs::path tool = writeScript(folder.path() / "pkcheck",
                                      "printf '%s\\n' \"$@\" > '" + record.string() +
                                          "'\necho 'polkit said no' >&2\necho 'out is dropped'\n"
                                          "exit 3");
    const PkcheckRun run = runPkcheck(tool, {"--action-id", "a b", "--process", "1,2,3"}, 10s);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.diagnostics, "polkit said no");
    std::ifstream recorded(record);
    std::stringstream text;
    text << recorded.rdbuf();
    // "a b" arrives as one argument, so the arguments reach the tool without a shell splitting
    // them; standard output is dropped, and the newline after the standard error line is trimmed.
    EXPECT_EQ(text.str(), "--action-id\na b\n--process\n1,2,3\n");
}

TEST(RunPkcheck, BoundsWhatItKeepsAndStopsAToolThatHangs) {
    TempFolder folder;
    const fs::path chatty =
        writeScript(folder.path() / "chatty", "head -c 1000000 /dev/zero | tr '\\0' x >&2");
    const PkcheckRun loud = runPkcheck(chatty, {}, 10s);
    EXPECT_EQ(loud.exitStatus, 0);
    // Of a million bytes on standard error only 4096 are kept, yet the tool still exits 0 within
    // its time, so the rest is read and thrown away rather than left to block the tool.
    EXPECT_EQ(loud.diagnostics.size(), 4096u);

    const fs::path hanging = writeScript(folder.path() / "hanging", "exec sleep 60");
    const auto before = std::chrono::steady_clock::now();
    // A tool still running after 300 ms is stopped long before its 60 s sleep ends; it counts as
    // started with no exit status, which reads as Unavailable.
    const PkcheckRun hung = runPkcheck(hanging, {}, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(hung.started);
    EXPECT_FALSE(hung.exitStatus);
    EXPECT_EQ(interpretPkcheck(hung, false).answer, PolkitAnswer::Unavailable);

    // A path that cannot be run gives started false and diagnostics that name it.
    const PkcheckRun missing = runPkcheck(folder.path() / "no-such-tool", {}, 10s);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.diagnostics.find("no-such-tool"), std::string::npos);
}

TEST(TrustedPkcheckPath, OnlyARootOwnedToolNobodyElseMayChange) {
    // The empty folder has no pkcheck, and the writable folder's pkcheck may be changed by others,
    // so neither is trusted; the good one passes only when the tests run as root and the file
    // therefore belongs to root.
    TempFolder folder;
    fs::create_directory(folder.path() / "empty");
    fs::create_directory(folder.path() / "writable");
    fs::create_directory(folder.path() / "good");
    writeScript(folder.path() / "writable/pkcheck", "exit 0");
    fs::permissions(folder.path() / "writable/pkcheck", fs::perms::others_write,
                    fs::perm_options::add);
    writeScript(folder.path() / "good/pkcheck", "exit 0");

    const std::string empty = (folder.path() / "empty").string();
    const std::string writable = (folder.path() / "writable").string();
    const std::string good = (folder.path() / "good").string();
    EXPECT_EQ(trustedPkcheckPath({empty, writable}), "");
    // Files of an ordinary user are never trusted.
    const std::string expected = ::geteuid() == 0 ? good + "/pkcheck" : "";
    EXPECT_EQ(trustedPkcheckPath({empty, writable, good}), expected);
}

// The answer of HasAdministratorRights for an ordinary user, run where one is: in a child that
// gives up root when the tests run as root. -1 when the child fails.
int ordinaryUsersAnswer(const std::function<bool()>& question) {
    if (::geteuid() != 0) {
        return question() ? 1 : 0;
    }
    // As root, the question runs in a forked child that drops to an unprivileged group and user;
    // the group goes first because after setuid the child could no longer change it.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        // The exit status carries the answer; 3 for a failed drop and 5 for an exception differ
        // from 0 and 1, so such failures show as a mismatch, and _exit leaves the child without
        // running exit handlers inherited from the parent.
        try {
            ::_exit(question() ? 1 : 0);
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LinuxAdministratorRights, AnOrdinaryUserHasThemWhenPolkitWouldAllowTheFormatAction) {
    TempFolder temp;
    // Others must be able to enter the folder and read the status file, since the child may run as
    // another user.
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const std::string noCapabilities = temp.file("status");
    writeFile(noCapabilities, "Name:\tclvra\nCapEff:\t0000000000000000\n");
    const std::pair<PolkitAnswer, int> answers[] = {
        {PolkitAnswer::Authorized, 1},
        {PolkitAnswer::AfterAuthentication, 1},
        {PolkitAnswer::NotAuthorized, 0},
        {PolkitAnswer::Unavailable, 0},
    };
    for (const auto& [answer, expected] : answers) {
        // The asker checks that it was asked about the format action, for the child's own pid,
        // without interaction; Authorized and AfterAuthentication both grant the rights,
        // NotAuthorized and Unavailable do not.
        const int result = ordinaryUsersAnswer([&, answer = answer] {
            bool askedRightly = false;
            LinuxAdministratorRights rights(
                noCapabilities, [&](const std::string& action, pid_t pid, bool interactive) {
                    askedRightly =
                        action == "org.calvora.Calvora.format" && pid == ::getpid() && !interactive;
                    return answer;
                });
            return rights.HasAdministratorRights() && askedRightly;
        });
        EXPECT_EQ(result, expected) << nameOf(answer);
    }
}

TEST(LinuxAdministratorRights, RootAndCapSysAdminDoNotAskPolkit) {
    TempFolder temp;
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const std::string capable = temp.file("status");
    writeFile(capable, "CapEff:\t0000000000200000\n");
    // A CapEff with bit 21 set grants the rights without any polkit question.
    const int result = ordinaryUsersAnswer([&] {
        bool asked = false;
        LinuxAdministratorRights rights(capable, [&](const std::string&, pid_t, bool) {
            asked = true;
            return PolkitAnswer::NotAuthorized;
        });
        return rights.HasAdministratorRights() && !asked;
    });
    EXPECT_EQ(result, 1);
    if (::geteuid() == 0) {
        // Root gets the rights from its effective uid alone: the status file does not exist, and
        // the asker fails the test if it is called.
        LinuxAdministratorRights root(temp.file("no-status"), [](const std::string&, pid_t, bool) {
            ADD_FAILURE() << "root asked polkit";
            return PolkitAnswer::NotAuthorized;
        });
        EXPECT_TRUE(root.HasAdministratorRights());
    }
}

}  // namespace
}  // namespace calvora::platform::linux_os
