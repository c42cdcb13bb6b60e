/*
 * Runs one child process per stick at the same time, each with stdin from /dev/null, stdout into
 * its report file and stderr into a pipe, and shows one status line per stick. runSideBySide
 * starts every run, then polls the pipes every half second. Each pipe's output goes through
 * readFrom into StickLines, which redraws the block on a terminal or prints plain lines elsewhere.
 * The end of a pipe reaps that child and records its exit code. A stop signal sets
 * g_stopRequested, and the loop passes one SIGTERM to each run still going. reportName and
 * claimReportFile pick and create a unique report file per target.
 */
#include "clvra_format/side_by_side.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "clvra_format/format_options.h"
#include "clvra_format/format_run.h"
#include "clvra_format/run_signals.h"

namespace calvora::tools {

namespace {

// Written by the signal handler and read by the loop; volatile sig_atomic_t lets the loop see the
// handler's write.
volatile std::sig_atomic_t g_stopRequested = 0;

void onStop(int) {
    g_stopRequested = 1;
}

// One running stick: its process, the read end of its stderr, what is left of a line.
struct Child {
    pid_t pid = -1;
    // -1 once closed or when the run never started; only open descriptors are polled, so the loop
    // ends when every one is -1.
    int errFd = -1;
    std::string partial;
    std::string status = "starting";
    // Stays -1 until the run is reaped; runSideBySide turns any -1 left at the end into
    // kExitFailed.
    int exitCode = -1;
};

// Accepts lines that start with one or more digits followed directly by '%': "42%" and "42%  3 min
// left" pass, while "%", "x42%" and "42 %" do not.
bool isProgressLine(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    return digits > 0 && digits < line.size() && line[digits] == '%';
}

// The lines on err: a block of one line per stick, redrawn in place on a terminal; messages
// go above it.
class StickLines {
public:
    StickLines(const std::vector<StickRun>& runs, std::vector<Child>& children, std::FILE* err,
               bool terminal)
        : m_runs(runs), m_children(children), m_err(err), m_terminal(terminal) {
        // m_width is the longest stick name, so every status starts in the same column.
        for (const StickRun& run : runs) {
            m_width = std::max(m_width, run.name.size());
        }
    }

    void start() {
        if (m_terminal) {
            drawBlock();
        }
    }
    // On a terminal the cursor moves up over the whole block and redraws it, keeping the block
    // just below the last message; elsewhere only this stick's line is printed.
    void status(std::size_t stick, const std::string& text) {
        m_children[stick].status = text;
        if (m_terminal) {
            moveToBlock();
            drawBlock();
        } else {
            std::fprintf(m_err, "%s\n", line(stick).c_str());
        }
        std::fflush(m_err);
    }
    // The message overwrites the block's first line, and the block is drawn again beneath it, so
    // messages scroll up above the stick lines.
    void message(std::size_t stick, const std::string& text) {
        const std::string named = padded(stick) + text;
        if (m_terminal) {
            moveToBlock();
            std::fprintf(m_err, "\r\033[K%s\n", named.c_str());
            drawBlock();
        } else {
            std::fprintf(m_err, "%s\n", named.c_str());
        }
        std::fflush(m_err);
    }

private:
    // Name and colon padded to m_width + 2: with names "E" and "USB1", both "E:" and "USB1:"
    // become six characters wide.
    std::string padded(std::size_t stick) const {
        std::string name = m_runs[stick].name + ":";
        name.resize(std::max(name.size(), m_width + 2), ' ');
        return name;
    }
    std::string line(std::size_t stick) const { return padded(stick) + m_children[stick].status; }
    // Moves the cursor up one line per stick, the height of the block drawBlock prints with a
    // newline after each line.
    void moveToBlock() { std::fprintf(m_err, "\033[%zuA", m_runs.size()); }
    void drawBlock() {
        for (std::size_t stick = 0; stick < m_runs.size(); ++stick) {
            std::fprintf(m_err, "\r\033[K%s\n", line(stick).c_str());
        }
        std::fflush(m_err);
    }

    const std::vector<StickRun>& m_runs;
    std::vector<Child>& m_children;
    std::FILE* m_err;
    bool m_terminal;
    std::size_t m_width = 0;
};

// The pipe and the files carry O_CLOEXEC, so after dup2 in the child only stdin, stdout and stderr
// survive execv.
pid_t startRun(const StickRun& run, int& errFd) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    // The report file is opened without O_CREAT, so it has to exist already, as claimReportFile
    // leaves it.
    const int out = ::open(run.reportPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<char*> argv;
    for (const std::string& argument : run.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // fork happens only when both files opened; otherwise pid is -1 and whatever did open is
    // closed below.
    const pid_t pid = out >= 0 && in >= 0 ? ::fork() : -1;
    if (pid == 0) {
        // The run's own terminal signals come from its group; a TERM from us stops it too.
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent closes its copy of the pipe's write end; while it stayed open, the read end would
    // never reach end of file.
    for (int fd : {out, in, pipeFds[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    errFd = pipeFds[0];
    return pid;
}

std::string endStatus(int exitCode) {
    switch (exitCode) {
        case kExitFormatted:
            return "formatted";
        case kExitDriveCheck:
            return "not formatted: the drive check refused it";
        default:
            return "not formatted (exit code " + std::to_string(exitCode) + ")";
    }
}

// A run ended by a signal has no exit status and counts as kExitFailed.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return kExitFailed;
}

// Reads what a run wrote on its stderr; false at its end.
bool readFrom(Child& child, std::size_t stick, StickLines& lines) {
    char buffer[4096];
    const ssize_t count = ::read(child.errFd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
        return true;
    }
    // A read of 0 (end of file) or an error other than EINTR ends the run's stream; the caller
    // then closes the pipe and reaps the run.
    if (count <= 0) {
        return false;
    }
    child.partial.append(buffer, static_cast<std::size_t>(count));
    // Only whole lines are handled; a piece without a newline waits in partial for the next read,
    // and one still there at end of file is never shown.
    for (std::size_t end = child.partial.find('\n'); end != std::string::npos;
         end = child.partial.find('\n')) {
        std::string line = child.partial.substr(0, end);
        child.partial.erase(0, end + 1);
        if (isProgressLine(line)) {
            lines.status(stick, line);
        } else if (!line.empty()) {
            // The 14 characters of "clvra-format: " are cut, since the stick's name already heads
            // the line.
            lines.message(stick, line.starts_with("clvra-format: ") ? line.substr(14) : line);
        }
    }
    return true;
}

}  // namespace

// A lettered drive gives its letter, a drive root gives Volume-<id>, and a path gives its last
// component with anything but letters, digits, '-', '_' and '.' turned into '_', so "/dev/sd b"
// gives "sd_b".
std::string reportName(const std::string& target) {
    if (const char letter = driveLetterOf(target)) {
        return std::string(1, letter);
    }
    if (const std::optional<platform::DriveRoot> root = driveRootOf(target)) {
        return "Volume-" + root->volumeId();
    }
    // With no slash, npos + 1 wraps to 0 and the whole target is used.
    std::string name = target.substr(target.find_last_of('/') + 1);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) {
            c = '_';
        }
    }
    // An empty, "." or ".." name would not make a usable file name, so it becomes "drive".
    return name.empty() || name == "." || name == ".." ? "drive" : name;
}

// O_EXCL creates a file only if it is new, so no two runs share a report: the first free one of
// clvra-report-E.txt, clvra-report-E-2.txt and so on up to -999 is taken. Any error but EEXIST
// stops the search with why set and an empty path returned.
std::string claimReportFile(const std::string& folder, const std::string& name, std::string& why) {
    for (int number = 1; number < 1000; ++number) {
        const std::string path = folder + "/clvra-report-" + name +
                                 (number == 1 ? "" : "-" + std::to_string(number)) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            why = path + ": " + std::strerror(errno);
            return "";
        }
    }
    why = "too many reports named clvra-report-" + name + " in " + folder;
    return "";
}

std::vector<int> runSideBySide(const std::vector<StickRun>& runs, std::FILE* err, bool terminal) {
    // Handlers are set before any run starts, so a Ctrl-C during startup sets the flag instead of
    // ending this process.
    answerRunSignals(onStop);

    std::vector<Child> children(runs.size());
    StickLines lines(runs, children, err, terminal);
    lines.start();
    for (std::size_t stick = 0; stick < runs.size(); ++stick) {
        children[stick].pid = startRun(runs[stick], children[stick].errFd);
        // A run that cannot start gets kExitFailed and the error's text; its errFd stays -1, so it
        // is never polled.
        if (children[stick].pid < 0) {
            children[stick].exitCode = kExitFailed;
            lines.status(stick, std::string("not started: ") + std::strerror(errno));
        }
    }
    // The flag stays set, so this keeps the SIGTERM to one per run.
    bool stopPassedOn = false;
    for (;;) {
        if (g_stopRequested && !stopPassedOn) {
            // A Ctrl-C or a hang-up of the terminal reaches the runs itself; a TERM only us.
            for (const Child& child : children) {
                if (child.pid > 0 && child.exitCode < 0) {
                    ::kill(child.pid, SIGTERM);
                }
            }
            stopPassedOn = true;
        }
        std::vector<pollfd> watched;
        std::vector<std::size_t> sticks;
        for (std::size_t stick = 0; stick < children.size(); ++stick) {
            if (children[stick].errFd >= 0) {
                watched.push_back({children[stick].errFd, POLLIN, 0});
                sticks.push_back(stick);
            }
        }
        if (watched.empty()) {
            break;
        }
        // The 500 ms timeout wakes the loop to check the stop flag even when no run writes; an
        // EINTR from a signal just goes round again.
        if (::poll(watched.data(), watched.size(), 500) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            Child& child = children[sticks[i]];
            if (!readFrom(child, sticks[i], lines)) {
                ::close(child.errFd);
                child.errFd = -1;
                int status = 0;
                // waitpid is retried on EINTR so that a stop signal does not leave the child
                // unreaped or its status unread.
                while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
                }
                child.exitCode = exitCodeOf(status);
                lines.status(sticks[i], endStatus(child.exitCode));
            }
        }
    }
    std::vector<int> codes;
    for (const Child& child : children) {
        // A run never reaped, as when poll fails and the loop breaks early, reports kExitFailed.
        codes.push_back(child.exitCode < 0 ? kExitFailed : child.exitCode);
    }
    return codes;
}

}  // namespace calvora::tools
