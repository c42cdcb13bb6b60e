/*
 * Sets up real polkit for tests run as root. Under an exclusive file lock it makes sure a test
 * user exists and writes the action policy when no installed one is found. It starts a system bus
 * and polkitd only when none answers, then forks a sleeping process of the test user for polkit to
 * judge. The constructor runs these steps in that order, and if any step throws, stopEverything
 * undoes what was done; the destructor calls it too. setRules writes a rules file tagged with a
 * fresh generation and polls pkcheck until polkitd answers by that generation. A GoogleTest
 * environment keeps one session in a function-local static, and each RealPolkitTest takes it,
 * failing or skipping without it and removing the rules after each test.
 */
#include "polkit_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/linux/child_reaping.h"
#include "platform/linux/exec_arguments.h"
#include "platform/linux/polkit_check.h"

namespace calvora::testing {
namespace {

namespace fs = std::filesystem;
namespace lx = calvora::platform::linux_os;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Absolute paths, because execve does no PATH lookup; missingPrerequisite checks that each of the
// five tools below is executable before any session starts.
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kDbusSend = "/usr/bin/dbus-send";
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kUseradd = "/usr/sbin/useradd";
// startBus clears a stale socket and pid file here before it starts its own daemon, because a
// leftover socket file would stop a new bus from binding.
constexpr const char* kBusFolder = "/run/dbus";
constexpr const char* kBusSocket = "/run/dbus/system_bus_socket";
constexpr const char* kBusPidFile = "/run/dbus/pid";
// Both files are removed in stopEverything only when the session's own flags say it wrote them.
constexpr const char* kActionsFile = "/usr/share/polkit-1/actions/org.calvora.Calvora.policy";
constexpr const char* kRulesFile = "/etc/polkit-1/rules.d/49-calvora-test.rules";
// flock on this file makes test programs take turns; the turn lasts as long as the descriptor
// stays open.
constexpr const char* kLockFile = "/run/lock/calvora-polkit-test.lock";
// Marks the files this support writes, so that one left by a test program that crashed is
// known as ours and replaced, while an installed package's file is left alone.
constexpr const char* kOursMark = "Written by Calvora's polkit tests";
// A detail only the rules file's own check passes: it tells which rules polkitd uses.
constexpr const char* kGenerationDetail = "calvora.test.generation";

// These bound, in turn, how long to wait for a started daemon to answer, for polkitd to pick up a
// changed rules file, and for another test program to give up the lock.
constexpr auto kStartPatience = 15s;
constexpr auto kReloadPatience = 15s;
constexpr auto kTurnPatience = 10min;

// Returns an empty string when the file cannot be opened, which installActions treats as a
// template it cannot read.
std::string readText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Written aside and renamed, so that polkitd never reads half a file.
void writeAtomically(const fs::path& path, const std::string& text) {
    // The temporary name sits in the same folder, so the rename below replaces the target in one
    // step on the same filesystem.
    const fs::path aside = path.string() + ".calvora-test-new";
    {
        std::ofstream file(aside, std::ios::trunc);
        file << text;
        // A failed write, such as on a full disk, throws here; the target file is left as it was.
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + aside.string());
        }
    }
    // Readable by everyone and writable by the owner only, whatever the process umask is.
    fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    fs::rename(aside, path);
}

// True only when something accepts a connection on the socket; a socket file left by a bus that
// ended refuses the connection and gives false.
bool busAnswers() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array leaves the zero-initialised last byte as the
    // terminator.
    std::strncpy(address.sun_path, kBusSocket, sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct Identity {
    uid_t uid;
    gid_t gid;
};

// Supplementary groups are cleared and the group is set while still root, before setuid gives up
// the right to change them; any failure ends the child with 126 instead of letting it go on with
// root's ids.
void dropTo(const Identity& user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
        ::_exit(126);
    }
}

// Runs a program to its end, as `user` when given, with its output captured.
UserRun runCaptured(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment,
                    std::chrono::milliseconds patience, const Identity* user) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<char*> argv = lx::execArguments(argumentTexts);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    // An empty map still gives the child a minimal PATH; a non-empty map is passed exactly as
    // given, with no PATH added.
    if (environment.empty()) {
        environmentTexts.emplace_back("PATH=/usr/bin:/bin");
    }
    std::vector<char*> envp = lx::execArguments(environmentTexts);

    int out[2];
    int err[2];
    // With O_CLOEXEC, only the dup2 copies on 1 and 2 survive the exec, so the parent sees end of
    // file once the program and its descendants close their output.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        // Standard input comes from /dev/null, so a program that reads it gets end of file at once
        // instead of waiting.
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::chdir("/") != 0) {
            ::_exit(126);
        }
        // Ids change only after the descriptors and folder are set, just before execve, so the
        // program itself runs as the test user.
        if (user != nullptr) {
            dropTo(*user);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);

    UserRun run;
    // One deadline bounds both reading the output and reaping the child, so the whole run takes at
    // most `patience`.
    const Clock::time_point deadline = Clock::now() + patience;
    // Both pipes are polled together, so a child that fills stderr cannot stall while the parent
    // is waiting on stdout.
    pollfd pollers[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    // Counts the pipes that have not reached end of file; the loop ends when both are closed or
    // the deadline passes.
    int open = 2;
    while (open > 0 && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The timeout is the time left in milliseconds; EINTR only goes around the loop again, and
        // any other poll error stops reading.
        if (::poll(pollers, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // An fd of -1 marks a closed pipe; poll ignores negative descriptors and leaves their
            // revents at 0.
            if (pollers[i].fd < 0 || pollers[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(pollers[i].fd, buffer, sizeof buffer);
            // Zero bytes means end of file; a read error other than EINTR also closes that pipe,
            // so the loop cannot spin on it.
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(pollers[i].fd);
                pollers[i].fd = -1;
                --open;
            }
        }
    }
    // Pipes still open at the deadline are closed unread, so output written after that is lost.
    for (pollfd& poller : pollers) {
        if (poller.fd >= 0) {
            ::close(poller.fd);
        }
    }
    // Waits until the same deadline; the exit code stays empty when the child did not exit
    // normally in time.
    run.exitCode = platform::linux_os::reapBefore(child, deadline);
    return run;
}

// Starts a daemon as this process's child, its output into a log file.
pid_t startDaemon(const std::vector<std::string>& arguments, const fs::path& log) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<char*> argv = lx::execArguments(argumentTexts);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        // A session of its own: a Ctrl-C at the terminal reaches the test, which stops it.
        ::setsid();
        const int input = ::open("/dev/null", O_RDONLY);
        // The log is created or truncated with mode 0644, and both stdout and stderr are written
        // to it.
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // A writable array, because execve takes char* entries; the daemon gets only this PATH in
        // its environment.
        char path[] = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
        char* envp[] = {path, nullptr};
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    return child;
}

// Without reaping it, so that its pid stays ours until stopChild.
bool stillRuns(pid_t child) {
    // WNOHANG returns at once and WNOWAIT leaves the child waitable; info is zeroed so that si_pid
    // stays 0 when no exit is pending, which means the child still runs.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// A pid of -1 means this session did not start that daemon, so it is left running.
void stopChild(pid_t child) {
    if (child <= 0) {
        return;
    }
    ::kill(child, SIGTERM);
    platform::linux_os::reapBefore(
        child, Clock::now() + 5s);  // which kills it when it does not end in time
}

// Waits until `ready` holds; false when the deadline passed or the child ended first.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds patience,
               pid_t child = -1) {
    // Checks every 20 ms; a last ready() after the deadline gives a condition that came true at
    // the final moment its chance.
    const Clock::time_point deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        if (ready()) {
            return true;
        }
        // A child that has ended can no longer make the condition come true, so waiting stops
        // instead of using up the whole patience.
        if (child > 0 && !stillRuns(child)) {
            return ready();
        }
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// Asks the bus daemon whether polkit's well-known name has an owner, as root with the default
// PATH; true only when dbus-send succeeds and prints a true reply.
bool polkitAnswersOnTheBus() {
    const UserRun run =
        runCaptured({kDbusSend, "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                     "string:org.freedesktop.PolicyKit1"},
                    {}, 10s, nullptr);
    return run.exitCode == 0 && run.out.find("boolean true") != std::string::npos;
}

// The return after the switch still gives a valid result for a value outside the three named
// cases.
std::string ruleAnswer(PolkitRuleAnswer answer) {
    switch (answer) {
        case PolkitRuleAnswer::Yes:
            return "polkit.Result.YES";
        case PolkitRuleAnswer::No:
            return "polkit.Result.NO";
        case PolkitRuleAnswer::AuthAdmin:
            return "polkit.Result.AUTH_ADMIN";
    }
    return "polkit.Result.NO";
}

// A JavaScript string literal.
std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        // Only the quote and the backslash are escaped; for example a"b becomes "a\"b".
        if (c == '"' || c == '\\') {
            literal += '\\';
        }
        // Control characters are refused instead of escaped, so a newline can never break the
        // generated rule across lines.
        if (static_cast<unsigned char>(c) < 0x20) {
            throw std::invalid_argument("a control character in a polkit rule: " + text);
        }
        literal += c;
    }
    return literal + "\"";
}

// Users other than the test user are left to other rules. For the test user, a pkexec check that
// carries the generation detail is decided by the generation alone, before any grant, and this is
// how waitForRules sees a reload. Grants follow in order, so the first grant that matches an
// action wins. After them, every action with the program's own prefix and every other pkexec
// request gets NO.
std::string rulesText(const std::vector<PolkitGrant>& grants, const std::string& generation) {
    std::ostringstream rules;
    rules << "// " << kOursMark << "; removed at their end.\n"
          << "polkit.addRule(function(action, subject) {\n"
          << "    if (subject.user != " << quoted(PolkitSession::kTestUser) << ") {\n"
          << "        return polkit.Result.NOT_HANDLED;\n"
          << "    }\n"
          << "    var generation = action.lookup(" << quoted(kGenerationDetail) << ");\n"
          << "    if (action.id == " << quoted(kPkexecActionId) << " && generation) {\n"
          << "        return generation == " << quoted(generation)
          << " ? polkit.Result.YES : polkit.Result.NO;\n"
          << "    }\n";
    for (const PolkitGrant& grant : grants) {
        rules << "    if (action.id == " << quoted(grant.actionId);
        // An empty program makes the grant hold for every program of that action.
        if (!grant.program.empty()) {
            rules << " && action.lookup(\"program\") == " << quoted(grant.program);
        }
        rules << ") {\n        return " << ruleAnswer(grant.answer) << ";\n    }\n";
    }
    rules << "    if (action.id.indexOf(\"org.calvora.Calvora.\") == 0 || action.id == "
          << quoted(kPkexecActionId) << ") {\n"
          << "        return polkit.Result.NO;\n"
          << "    }\n"
          << "    return polkit.Result.NOT_HANDLED;\n"
          << "});\n";
    return rules.str();
}

// Keeps only the last 2000 characters of a daemon log for an error message; a 5000-character log
// gives characters 3000 to the end.
std::string tail(const fs::path& log) {
    const std::string text = readText(log);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

// The pkexec action, limited to this one program and answered Yes.
PolkitGrant pkexecGrant(const std::string& program) {
    return {kPkexecActionId, PolkitRuleAnswer::Yes, program};
}

// Checks root first, then each tool in order, and returns the first one missing as the reason; an
// empty string means a session can be tried.
std::string PolkitSession::missingPrerequisite() {
    if (::geteuid() != 0) {
        return "real polkit needs root (a system bus, polkitd, a test user and a rules file)";
    }
    const std::pair<const char*, const char*> tools[] = {
        {kDbusDaemon, "dbus"},           {kDbusSend, "dbus"},
        {kPolkitd, "polkitd"},           {kPkexec, "pkexec"},
        {"/usr/bin/pkcheck", "polkitd"}, {kUseradd, "passwd"},
    };
    for (const auto& [tool, package] : tools) {
        if (::access(tool, X_OK) != 0) {
            return std::string("no ") + tool + " (Debian package " + package + ")";
        }
    }
    // Every pkcheck call in this session goes through trustedPkcheckPath, so an empty result would
    // make all of those checks impossible.
    if (lx::trustedPkcheckPath().empty()) {
        return "/usr/bin/pkcheck is not a root-owned program";
    }
    return {};
}

PolkitSession::PolkitSession(Options options) : m_options(std::move(options)) {
    const std::string missing = missingPrerequisite();
    if (!missing.empty()) {
        throw std::runtime_error(missing);
    }
    // mkdtemp fills in XXXXXX in place, so afterwards the pattern string holds the name of the
    // created folder.
    std::string pattern = (fs::temp_directory_path() / "calvora-polkit-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    m_logFolder = pattern;
    // Order matters. The lock comes first, so no other test program changes the shared files in
    // the meantime. The user must exist before the subject drops to it, the bus must answer before
    // polkitd is looked for on it, and the actions must be in place before startSubject waits for
    // polkitd to know them.
    try {
        lockOut();
        ensureTestUser();
        installActions();
        startBus();
        startPolkitd();
        startSubject();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the cleanup runs here before the
        // error is passed on.
        stopEverything();
        throw;
    }
}

PolkitSession::~PolkitSession() {
    stopEverything();
}

void PolkitSession::lockOut() {
    fs::create_directories(fs::path(kLockFile).parent_path());
    m_lockFd = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0) {
        throw std::runtime_error(std::string("cannot open ") + kLockFile + ": " +
                                 std::strerror(errno));
    }
    // A non-blocking flock is retried every 20 ms, so a waiting program gives up after
    // kTurnPatience instead of blocking forever.
    if (!waitUntil([this] { return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0; }, kTurnPatience)) {
        throw std::runtime_error("another test program held the polkit session too long");
    }
}

void PolkitSession::ensureTestUser() {
    if (::getpwnam(kTestUser) == nullptr) {
        // Once; later runs find it.
        const UserRun added =
            runCaptured({kUseradd, "--system", "--user-group", "--no-create-home", "--home-dir",
                         "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUser},
                        {}, 60s, nullptr);
        // A failed useradd is only an error when the user still does not exist afterwards.
        if (added.exitCode != 0 && ::getpwnam(kTestUser) == nullptr) {
            throw std::runtime_error("useradd " + std::string(kTestUser) + ": " + added.err);
        }
    }
    // Looked up again on both paths; uid and gid are copied out at once, because getpwnam's result
    // lives in static storage that the next call overwrites.
    const passwd* entry = ::getpwnam(kTestUser);
    if (entry == nullptr) {
        throw std::runtime_error(std::string("no user ") + kTestUser);
    }
    m_testUid = entry->pw_uid;
    m_testGid = entry->pw_gid;
}

void PolkitSession::installActions() {
    // A file that carries the mark is rewritten, so a copy left by a crashed run picks up this
    // run's service folder.
    if (fs::exists(kActionsFile) && readText(kActionsFile).find(kOursMark) == std::string::npos) {
        return;  // an installed package's actions
    }
    // The template path comes from a build-time macro; an empty read means the file is missing or
    // unreadable.
    std::string policy = readText(CALVORA_POLICY_TEMPLATE);
    if (policy.empty()) {
        throw std::runtime_error(std::string("cannot read ") + CALVORA_POLICY_TEMPLATE);
    }
    const std::string placeholder = "@CALVORA_PRODUCT_PATH@";
    // The search goes on after the inserted text, so a folder name that holds the placeholder is
    // not replaced again; a placeholder found at 10 and replaced by /opt/c moves the next search
    // to 16.
    for (std::size_t at = policy.find(placeholder); at != std::string::npos;
         at = policy.find(placeholder, at)) {
        policy.replace(at, placeholder.size(), m_options.serviceFolder);
        at += m_options.serviceFolder.size();
    }
    // The mark goes just after the XML declaration, because nothing may come before the
    // declaration; without one, it goes at the very start.
    const std::size_t afterDeclaration = policy.find("?>");
    policy.insert(afterDeclaration == std::string::npos ? 0 : afterDeclaration + 2,
                  std::string("\n<!-- ") + kOursMark + "; removed at their end. -->");
    writeAtomically(kActionsFile, policy);
    // Set only after a successful write, so stopEverything removes the actions file only when this
    // session wrote it.
    m_installedPolicy = true;
}

// A bus that already answers is used as it is; m_busPid stays -1, so this session never stops it.
void PolkitSession::startBus() {
    if (busAnswers()) {
        return;
    }
    // Nobody answers on the socket: what a bus that ended left behind would stop a new one.
    fs::create_directories(kBusFolder);
    fs::remove(kBusPidFile);
    fs::remove(kBusSocket);
    // Our own child (not --fork), so that it is reaped here and stopped by its pid.
    m_busPid = startDaemon({kDbusDaemon, "--system", "--nofork", "--nopidfile"},
                           fs::path(m_logFolder) / "dbus-daemon.log");
    // Passing the pid ends the wait early when the daemon exits, and the error then carries the
    // end of its log.
    if (!waitUntil(busAnswers, kStartPatience, m_busPid)) {
        throw std::runtime_error("the system bus did not start: " +
                                 tail(fs::path(m_logFolder) / "dbus-daemon.log"));
    }
}

// polkitd is started only when the bus reports no owner for its name; a polkitd that already runs
// is left to its owner.
void PolkitSession::startPolkitd() {
    if (polkitAnswersOnTheBus()) {
        return;
    }
    m_polkitdPid = startDaemon({kPolkitd, "--no-debug"}, fs::path(m_logFolder) / "polkitd.log");
    if (!waitUntil(polkitAnswersOnTheBus, kStartPatience, m_polkitdPid)) {
        throw std::runtime_error("polkitd did not start: " +
                                 tail(fs::path(m_logFolder) / "polkitd.log"));
    }
}

// Forks a child that drops to the test user and then sleeps in pause until stopEverything kills
// it; its pid gives pkcheck a real process of that user to check as the subject.
void PolkitSession::startSubject() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const Identity user{m_testUid, m_testGid};
    m_subjectPid = ::fork();
    if (m_subjectPid == 0) {
        ::close(ready[0]);
        dropTo(user);
        const char byte = 1;
        // The byte is written only after dropTo succeeds; a failed dropTo exits with 126, so the
        // parent reads end of file instead.
        if (::write(ready[1], &byte, 1) != 1) {
            ::_exit(1);
        }
        ::close(ready[1]);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child writes or exits; the parent's write end has to be closed first, or
    // this read would never see end of file.
    const ssize_t n = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    // A failed fork leaves m_subjectPid negative, and the read then sees end of file, so that case
    // also ends here.
    if (m_subjectPid < 0 || n != 1) {
        throw std::runtime_error("the test user's process did not start");
    }
    // The Calvora actions are known once polkitd has read the policy.
    std::string why;
    const auto subject = lx::readProcessIdentity(m_subjectPid, "/proc", why);
    if (!subject) {
        throw std::runtime_error(why);
    }
    std::string lastWords;
    // Any pkcheck exit other than 127 counts as polkitd knowing the action, so yes, no and a
    // password demand all end the wait; the last diagnostics are kept for the error message.
    const bool known = waitUntil(
        [&] {
            const lx::PkcheckRun run =
                lx::runPkcheck(lx::trustedPkcheckPath(),
                               lx::pkcheckArguments(lx::kFormatActionId, *subject, false), 10s);
            lastWords = run.diagnostics;
            return run.exitStatus && *run.exitStatus != 127;
        },
        kReloadPatience);
    if (!known) {
        throw std::runtime_error("polkitd does not know org.calvora.Calvora.format: " + lastWords);
    }
}

// With the rules file, its own check answers yes for its generation and no for any other;
// without it, the policy's default asks for a password (2).
void PolkitSession::waitForRules(const std::string& generation, bool present) {
    std::string why;
    const auto subject = lx::readProcessIdentity(m_subjectPid, "/proc", why);
    if (!subject) {
        throw std::runtime_error(why);
    }
    std::vector<std::string> arguments = lx::pkcheckArguments(kPkexecActionId, *subject, false);
    // The generation detail makes the rules file's own pkexec check decide; with rules of
    // generation 4321-2 in place, a check with 4321-1 answers no, so only the new file gives 0.
    arguments.insert(arguments.end(), {"--detail", kGenerationDetail, generation});
    const bool changed = waitUntil(
        [&] {
            const lx::PkcheckRun run = lx::runPkcheck(lx::trustedPkcheckPath(), arguments, 10s);
            // An empty status, like any status other than the one expected, keeps the wait going.
            return run.exitStatus == (present ? 0 : 2);
        },
        kReloadPatience);
    if (!changed) {
        throw std::runtime_error(std::string("polkitd did not ") + (present ? "take up" : "drop") +
                                 " the rules in " + kRulesFile);
    }
}

void PolkitSession::setRules(const std::vector<PolkitGrant>& grants) {
    // The pid and a counter make each write's generation distinct, also between test programs that
    // share the file; pid 4321's second call gives 4321-2.
    const std::string generation =
        std::to_string(::getpid()) + "-" + std::to_string(++m_generation);
    fs::create_directories(fs::path(kRulesFile).parent_path());
    writeAtomically(kRulesFile, rulesText(grants, generation));
    // Set before the wait, so a file whose reload times out is still removed by stopEverything.
    m_wroteRules = true;
    waitForRules(generation, true);
}

void PolkitSession::removeRules() {
    // With no rules file there is nothing to wait for, so RealPolkitTest::TearDown returns at once
    // after a test that set no rules.
    if (!fs::exists(kRulesFile)) {
        return;
    }
    fs::remove(kRulesFile);
    m_wroteRules = false;
    // Any generation will do here, because without the file the policy default answers 2 whatever
    // the detail.
    waitForRules("none", false);
}

// The child reports only through its exit code: what task returns, or 125 when it throws; _exit
// skips the static destructors and atexit handlers copied from the parent. A failed fork gives -1.
int PolkitSession::runAsTestUser(const std::function<int()>& task,
                                 std::chrono::milliseconds patience) const {
    const Identity user{m_testUid, m_testGid};
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        dropTo(user);
        int code = 125;
        try {
            code = task();
        } catch (...) {
        }
        ::_exit(code);
    }
    // When patience runs out the child is killed and, like any abnormal exit, gives -1.
    return platform::linux_os::reapBefore(child, Clock::now() + patience).value_or(-1);
}

UserRun PolkitSession::runProgramAsTestUser(const std::vector<std::string>& arguments,
                                            const std::map<std::string, std::string>& environment,
                                            std::chrono::milliseconds patience) const {
    const Identity user{m_testUid, m_testGid};
    // `user` points to a local that lives for the whole call, which covers the fork inside
    // runCaptured.
    return runCaptured(arguments, environment, patience, &user);
}

UserRun PolkitSession::runProgram(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment,
                                  std::chrono::milliseconds patience) const {
    return runCaptured(arguments, environment, patience, nullptr);
}

// Each step checks and resets its own flag or pid, so after a partly finished constructor only
// what was done is undone. Files go first, then processes, and the lock last, so the next test
// program never meets this run's files or daemons.
void PolkitSession::stopEverything() noexcept {
    std::error_code ignored;
    if (m_wroteRules) {
        fs::remove(kRulesFile, ignored);
        m_wroteRules = false;
    }
    if (m_installedPolicy) {
        fs::remove(kActionsFile, ignored);
        m_installedPolicy = false;
    }
    // SIGKILL, because the subject only sleeps in pause and has nothing to finish.
    if (m_subjectPid > 0) {
        ::kill(m_subjectPid, SIGKILL);
        platform::linux_os::reapBefore(m_subjectPid, Clock::now() + 5s);
        m_subjectPid = -1;
    }
    stopChild(m_polkitdPid);
    m_polkitdPid = -1;
    // Only a bus this session started is stopped; if nothing answers afterwards, its socket file
    // is removed so it does not outlive the daemon.
    if (m_busPid > 0) {
        stopChild(m_busPid);
        m_busPid = -1;
        if (!busAnswers()) {
            fs::remove(kBusSocket, ignored);
        }
    }
    // The daemon logs go with the folder, after the daemons that wrote them have ended.
    if (!m_logFolder.empty()) {
        fs::remove_all(m_logFolder, ignored);
        m_logFolder.clear();
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);  // ends the turn
        m_lockFd = -1;
    }
}

namespace {

// Function-local statics shared by the environment and the fixture, created on first use, so they
// do not depend on static initialisation order.
std::unique_ptr<PolkitSession>& theSession() {
    static std::unique_ptr<PolkitSession> session;
    return session;
}

// This reason stands until SetUp runs, so a test program that registered no environment has its
// tests fail with it.
std::string& missingReason() {
    static std::string reason =
        "no calvora::testing::PolkitEnvironment is registered in this test program";
    return reason;
}

// Until the environment's set-up has run, a missing session is the test program's mistake.
bool& setupFailed() {
    static bool failed = true;
    return failed;
}

}  // namespace

// A missing prerequisite leaves setupFailed false, so tests skip; a session that throws sets it
// true, so tests fail with the error.
void PolkitEnvironment::SetUp() {
    setupFailed() = false;
    missingReason() = PolkitSession::missingPrerequisite();
    if (!missingReason().empty()) {
        return;
    }
    try {
        theSession() = std::make_unique<PolkitSession>(m_options);
    } catch (const std::exception& error) {
        missingReason() = std::string("polkit could not be set up: ") + error.what();
        setupFailed() = true;
    }
}

// Resetting destroys the session, whose destructor stops everything it started.
void PolkitEnvironment::TearDown() {
    theSession().reset();
}

PolkitSession* PolkitEnvironment::session() {
    return theSession().get();
}

const std::string& PolkitEnvironment::whyNot() {
    return missingReason();
}

// FAIL returns from SetUp, so GTEST_SKIP is reached only when set-up did not fail.
void RealPolkitTest::SetUp() {
    m_session = PolkitEnvironment::session();
    if (m_session == nullptr) {
        if (setupFailed()) {
            FAIL() << PolkitEnvironment::whyNot();
        }
        GTEST_SKIP() << PolkitEnvironment::whyNot();
    }
}

// Removes the rules after each test so the next one starts from the policy defaults; a skipped
// test has a null session and nothing to undo.
void RealPolkitTest::TearDown() {
    if (m_session != nullptr) {
        m_session->removeRules();
    }
}

}  // namespace calvora::testing
