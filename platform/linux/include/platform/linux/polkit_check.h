#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::platform::linux_os {

// The polkit actions of the disk service (see resources/desktop/org.calvora.Calvora.policy.in).
inline constexpr const char* kFormatActionId = "org.calvora.Calvora.format";
inline constexpr const char* kFormatFixedActionId = "org.calvora.Calvora.format-fixed";
// Unmounting a file system another user mounted (udisks: filesystem-unmount-others).
inline constexpr const char* kUnmountOthersActionId = "org.calvora.Calvora.unmount-others";

enum class PolkitAnswer {
    Authorized,           // yes, now
    AfterAuthentication,  // yes once someone authenticates (only when no interaction was allowed)
    NotAuthorized,        // no, or the authentication was dismissed or could not be asked for
    Unavailable,          // polkit could not answer: no pkcheck, no polkitd, unknown action, ...
};

// The answer, and in words why, for a log or a message.
struct PolkitVerdict {
    PolkitAnswer answer = PolkitAnswer::Unavailable;
    std::string explanation;
};

// How polkit names a process: its pid with its start time and real user, so that a process
// that later gets the same pid cannot borrow an authorization.
struct ProcessIdentity {
    pid_t pid = 0;
    unsigned long long startTime = 0;  // clock ticks after boot, field 22 of /proc/<pid>/stat
    uid_t uid = 0;                     // the real user, first number of "Uid:" in its status
};

// How one run of pkcheck ended.
struct PkcheckRun {
    bool started = false;
    std::optional<int> exitStatus;  // empty when it was killed or did not end in time
    std::string diagnostics;        // its standard error (bounded), or why it did not start
};

// Runs pkcheck with these arguments (without the program itself). Replaced in tests.
using PkcheckRunner = std::function<PkcheckRun(const std::vector<std::string>& arguments)>;

// Asks polkit whether the process may perform the action, through pkcheck. With interaction,
// an authentication agent may ask the user and this waits for the answer.
PolkitAnswer checkAuthorization(const std::string& actionId, pid_t subjectPid,
                                bool allowUserInteraction);

// The same with the explanation, the runner and the /proc folder to use.
PolkitVerdict askPolkit(const std::string& actionId, pid_t subjectPid, bool allowUserInteraction,
                        const PkcheckRunner& runner, const std::string& procFolder = "/proc");

// What pkcheck's ending means.
PolkitVerdict interpretPkcheck(const PkcheckRun& run, bool allowUserInteraction);

std::vector<std::string> pkcheckArguments(const std::string& actionId,
                                          const ProcessIdentity& subject,
                                          bool allowUserInteraction);

// The start time from the text of /proc/<pid>/stat; empty when it is not there.
std::optional<unsigned long long> startTimeFromStat(std::string_view statText);
// The real user from the text of /proc/<pid>/status; empty when it is not there.
std::optional<uid_t> realUidFromStatus(std::string_view statusText);
// Both read from <procFolder>/<pid>/; empty with the reason in `why` when they cannot be read.
std::optional<ProcessIdentity> readProcessIdentity(pid_t pid, const std::string& procFolder,
                                                   std::string& why);

// The caller of a program pkexec started, fixed before the program reads a word from it: the
// parent (pkexec became the program) by pid and start time, and the user pkexec was started by
// (PKEXEC_UID, which pkexec sets itself; this process's real user when it is not set, as when
// root started the program directly). Empty, with the reason, when either cannot be read.
std::optional<ProcessIdentity> pinCaller(pid_t parent, const char* pkexecUid,
                                         const std::string& procFolder, std::string& why);

// Asks polkit about the pinned caller, always with its pinned user: a parent that has since
// become root (it exec'd a set-user-id program) cannot lend root's answer. NotAuthorized when
// the process at the pinned pid is no longer the caller (another start time, or gone).
PolkitVerdict askPolkitAboutCaller(const std::string& actionId, const ProcessIdentity& caller,
                                   bool allowUserInteraction, const PkcheckRunner& runner,
                                   const std::string& procFolder = "/proc");
// The same through the system's pkcheck.
PolkitAnswer checkCallerAuthorization(const std::string& actionId, const ProcessIdentity& caller,
                                      bool allowUserInteraction);

// pkcheck from the system's own folders (never PATH), owned by root and writable by no one
// else; empty when there is none.
std::string trustedPkcheckPath(const std::vector<std::string>& folders = {"/usr/bin", "/bin"});

// Runs the program with the arguments, its input from /dev/null and its output dropped, and
// kills it when it has not ended after `patience`.
PkcheckRun runPkcheck(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds patience);

}  // namespace calvora::platform::linux_os
