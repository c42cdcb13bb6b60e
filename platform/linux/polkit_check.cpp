/*
 * Asks polkit whether a process may perform an action by running the pkcheck program, then turns
 * its exit status into an answer with an explanation. pkcheck is told which process is meant by
 * its pid, its start time and its user id, all read from the stat and status files under the proc
 * folder. pinCaller records a caller's identity up front. askPolkitAboutCaller rereads that
 * identity before asking and refuses if the pid now belongs to another process. pkcheck is run
 * only from a file owned by root that group and others cannot write. Its standard error is
 * collected up to a size limit, and the run is bounded by a deadline that is longer when the user
 * may be asked to authenticate.
 */
#include "platform/linux/polkit_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/linux/child_reaping.h"
#include "platform/linux/exec_arguments.h"

// The spawned pkcheck inherits this process's environment through environ.
extern char** environ;

namespace calvora::platform::linux_os {
namespace {

using Clock = std::chrono::steady_clock;

// pkcheck asks polkitd over D-Bus and answers within milliseconds; an authentication the user
// is asked for may take minutes.
constexpr std::chrono::seconds kQuietPatience{20};
constexpr std::chrono::minutes kInteractivePatience{10};
// Standard error kept from pkcheck is cut at this many bytes.
constexpr std::size_t kDiagnosticsLimit = 4096;
// Field 22 of /proc/<pid>/stat, counted after the command name, which ends field 2.
constexpr int kStartTimeFieldAfterName = 22 - 2;

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a number that fills the whole text is taken: "1000" parses, while "1000x", "" or, for
    // an unsigned type, "-1" give no value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at zero, so once the deadline has passed poll returns at once instead of being
    // handed a negative timeout, which would wait forever.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::optional<unsigned long long> startTimeFromStat(std::string_view statText) {
    // The command name is in parentheses and may itself hold blanks and parentheses.
    const std::size_t nameEnd = statText.rfind(')');
    if (nameEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // Counting resumes after the last ')'. In "42 (a (b)) S 1 ..." field 1 is "S", and field 20 is
    // the start time.
    std::string_view rest = statText.substr(nameEnd + 1);
    for (int field = 1;; ++field) {
        const std::size_t start = rest.find_first_not_of(" \n");
        // Text that ends before field 20 gives no value.
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(start);
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        if (field == kStartTimeFieldAfterName) {
            return parseNumber<unsigned long long>(rest.substr(0, end));
        }
        rest = rest.substr(end);
    }
}

std::optional<uid_t> realUidFromStatus(std::string_view statusText) {
    std::size_t lineStart = 0;
    while (lineStart < statusText.size()) {
        std::size_t lineEnd = statusText.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = statusText.size();
        }
        std::string_view line = statusText.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.starts_with("Uid:")) {
            continue;
        }
        line.remove_prefix(4);
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        line = line.substr(start);
        // Only the first number after "Uid:" is taken, which is the real user id:
        // "Uid:\t1000\t0\t0\t0" gives 1000.
        return parseNumber<uid_t>(line.substr(0, std::min(line.find_first_of(" \t"), line.size())));
    }
    return std::nullopt;
}

// On every failure, why names the cause: "no process 0" for a pid of zero or less, or else the
// file that could not be read or parsed.
std::optional<ProcessIdentity> readProcessIdentity(pid_t pid, const std::string& procFolder,
                                                   std::string& why) {
    if (pid <= 0) {
        why = "no process " + std::to_string(pid);
        return std::nullopt;
    }
    const std::string folder = procFolder + "/" + std::to_string(pid) + "/";
    const std::optional<std::string> stat = readSmallFile(folder + "stat");
    const std::optional<std::string> status = readSmallFile(folder + "status");
    if (!stat || !status) {
        // When both files are unreadable, the message names stat.
        why = "cannot read " + folder + (stat ? "status" : "stat");
        return std::nullopt;
    }
    const std::optional<unsigned long long> startTime = startTimeFromStat(*stat);
    if (!startTime) {
        why = "no start time in " + folder + "stat";
        return std::nullopt;
    }
    const std::optional<uid_t> uid = realUidFromStatus(*status);
    if (!uid) {
        why = "no user in " + folder + "status";
        return std::nullopt;
    }
    return ProcessIdentity{pid, *startTime, *uid};
}

std::vector<std::string> pkcheckArguments(const std::string& actionId,
                                          const ProcessIdentity& subject,
                                          bool allowUserInteraction) {
    // For pid 4321 with start time 987654 and user 1000, this gives "--process 4321,987654,1000".
    std::vector<std::string> arguments = {"--action-id", actionId, "--process",
                                          std::to_string(subject.pid) + "," +
                                              std::to_string(subject.startTime) + "," +
                                              std::to_string(subject.uid)};
    if (allowUserInteraction) {
        arguments.emplace_back("--allow-user-interaction");
    }
    return arguments;
}

PolkitVerdict interpretPkcheck(const PkcheckRun& run, bool allowUserInteraction) {
    // Whatever pkcheck wrote on standard error is appended after a colon to the failure messages;
    // the two success messages leave it out.
    const std::string said = run.diagnostics.empty() ? "" : ": " + run.diagnostics;
    if (!run.started) {
        return {PolkitAnswer::Unavailable, "pkcheck did not start" + said};
    }
    // A run without an exit status is reported as no answer, not as a refusal.
    if (!run.exitStatus) {
        return {PolkitAnswer::Unavailable, "pkcheck did not end normally" + said};
    }
    switch (*run.exitStatus) {
        case 0:
            return {PolkitAnswer::Authorized, "authorized"};
        case 1:
            return {PolkitAnswer::NotAuthorized, "not authorized" + said};
        case 2:
            // Without interaction this is the challenge; with it, no agent could ask.
            if (allowUserInteraction) {
                return {PolkitAnswer::NotAuthorized, "no authentication agent could ask" + said};
            }
            return {PolkitAnswer::AfterAuthentication, "authorized after authentication"};
        case 3:
            return {PolkitAnswer::NotAuthorized, "the authentication was dismissed" + said};
        // Any other exit status is reported as unavailable, with the number.
        default:
            return {PolkitAnswer::Unavailable,
                    "pkcheck failed with exit status " + std::to_string(*run.exitStatus) + said};
    }
}

PolkitVerdict askPolkit(const std::string& actionId, pid_t subjectPid, bool allowUserInteraction,
                        const PkcheckRunner& runner, const std::string& procFolder) {
    std::string why;
    // The subject is read from the proc folder at the moment of asking, so pkcheck is told about
    // the process as it is now.
    const std::optional<ProcessIdentity> subject = readProcessIdentity(subjectPid, procFolder, why);
    if (!subject) {
        return {PolkitAnswer::Unavailable, why};
    }
    return interpretPkcheck(runner(pkcheckArguments(actionId, *subject, allowUserInteraction)),
                            allowUserInteraction);
}

std::optional<ProcessIdentity> pinCaller(pid_t parent, const char* pkexecUid,
                                         const std::string& procFolder, std::string& why) {
    std::optional<ProcessIdentity> caller = readProcessIdentity(parent, procFolder, why);
    if (!caller) {
        return std::nullopt;
    }
    // Without PKEXEC_UID the caller is taken to be this process's real user. With it, the value
    // must be a plain number, or no identity is pinned.
    if (pkexecUid == nullptr) {
        caller->uid = ::getuid();
        return caller;
    }
    const std::optional<uid_t> uid = parseNumber<uid_t>(pkexecUid);
    if (!uid) {
        why = std::string("PKEXEC_UID is no user number: ") + pkexecUid;
        return std::nullopt;
    }
    caller->uid = *uid;
    return caller;
}

PolkitVerdict askPolkitAboutCaller(const std::string& actionId, const ProcessIdentity& caller,
                                   bool allowUserInteraction, const PkcheckRunner& runner,
                                   const std::string& procFolder) {
    std::string why;
    const std::optional<ProcessIdentity> now = readProcessIdentity(caller.pid, procFolder, why);
    // A different start time under the same pid means the caller is gone and the pid was reused,
    // so the answer is a refusal rather than a question about another program.
    if (!now || now->startTime != caller.startTime) {
        return {PolkitAnswer::NotAuthorized, "the caller has gone: process " +
                                                 std::to_string(caller.pid) +
                                                 (now ? " is another program now" : " is no more")};
    }
    return interpretPkcheck(runner(pkcheckArguments(actionId, caller, allowUserInteraction)),
                            allowUserInteraction);
}

namespace {

PkcheckRunner systemPkcheck(bool allowUserInteraction) {
    const auto patience = allowUserInteraction ? std::chrono::milliseconds(kInteractivePatience)
                                               : std::chrono::milliseconds(kQuietPatience);
    // The pkcheck path is looked up once, when the runner is made. An empty path makes every run
    // report that pkcheck did not start.
    return [program = trustedPkcheckPath(), patience](const std::vector<std::string>& arguments) {
        if (program.empty()) {
            return PkcheckRun{false, std::nullopt, "no pkcheck in /usr/bin (package polkitd)"};
        }
        return runPkcheck(program, arguments, patience);
    };
}

}  // namespace

PolkitAnswer checkAuthorization(const std::string& actionId, pid_t subjectPid,
                                bool allowUserInteraction) {
    // Only the answer is returned; the explanation in the verdict is dropped.
    return askPolkit(actionId, subjectPid, allowUserInteraction,
                     systemPkcheck(allowUserInteraction))
        .answer;
}

PolkitAnswer checkCallerAuthorization(const std::string& actionId, const ProcessIdentity& caller,
                                      bool allowUserInteraction) {
    return askPolkitAboutCaller(actionId, caller, allowUserInteraction,
                                systemPkcheck(allowUserInteraction))
        .answer;
}

// Folders are tried in order and the first pkcheck that passes every test is returned; a failing
// candidate is skipped, and an empty string means none passed.
std::string trustedPkcheckPath(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string path = folder + "/pkcheck";
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // stat follows links, so these tests apply to the file that a link points at.
        const bool othersMayChangeIt = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // The owner and write bits are checked so that a pkcheck which a user other than root
        // could change is not run.
        if (info.st_uid == 0 && !othersMayChangeIt && ::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

PkcheckRun runPkcheck(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds patience) {
    PkcheckRun run;
    int errorPipe[2];
    // O_CLOEXEC keeps both pipe ends out of pkcheck. The dup2 onto descriptor 2 makes a copy
    // without that flag, so pkcheck still gets its standard error.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        run.diagnostics = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null, so pkcheck neither reads this process's input nor
    // writes to its output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = execArguments(texts);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        run.diagnostics = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;

    const Clock::time_point deadline = Clock::now() + patience;
    char buffer[1024];
    for (;;) {
        pollfd poller{errorPipe[0], POLLIN, 0};
        // Each wait is limited to the time left before one shared deadline, so a pkcheck that
        // keeps writing cannot stretch the total time.
        const int ready = ::poll(&poller, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;  // out of time, or poll failed: reap kills it
        }
        const ssize_t n = ::read(errorPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // Once the limit is reached, reading goes on but nothing more is kept. This drains the
        // pipe, so pkcheck is not blocked by a full one.
        const std::size_t room = kDiagnosticsLimit - run.diagnostics.size();
        run.diagnostics.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    ::close(errorPipe[0]);
    // The same deadline is passed on to reaping. An empty exit status is later read by
    // interpretPkcheck as not ending normally.
    run.exitStatus = reapBefore(child, deadline);
    // Trailing newlines and blanks are trimmed so the text fits after ": " in a one-line message.
    while (!run.diagnostics.empty() &&
           (run.diagnostics.back() == '\n' || run.diagnostics.back() == ' ')) {
        run.diagnostics.pop_back();
    }
    return run;
}

}  // namespace calvora::platform::linux_os
