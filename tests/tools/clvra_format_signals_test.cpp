// Signals that reach clvra-format in the middle of its zeros, on a slow stick (image files
// under slow_medium_preload). A stop (Ctrl-C, SIGTERM, the terminal hung up) ends with the
// rescue file system and a report that says so; a reader of stderr that goes, or a killed
// caller of several runs, stops nothing: each run finishes. No run dies of a signal with its
// stick left empty.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "clvra_format_fixture.h"

namespace calvora::tools::testing {
namespace {

const std::string kLabel = "AFTER";

// A run under test: clvra-format in a process group (a session, on a terminal) of its own.
struct Running {
    pid_t pid = -1;
    // The read end of its stderr: a pipe, or the master side of its terminal.
    int errFd = -1;
};

enum class Ending { Rescued, Finished };

struct SignalCase {
    const char* name;
    int sticks;     // one, or several side by side through one clvra-format
    bool terminal;  // stdin and stderr on a terminal of the test's own, else a pipe
    // What happens to the run once its zeros have begun.
    std::function<void(Running&)> strike;
    Ending ending;
    int exitCode;  // of clvra-format, or of each run a killed caller left
    bool callerKilled = false;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

void closeErr(Running& run) {
    ::close(run.errFd);
    run.errFd = -1;
}

const std::vector<SignalCase> kCases = {
    {"CtrlC", 1, false, [](Running& run) { ::kill(run.pid, SIGINT); }, Ending::Rescued, 1},
    {"Terminated", 1, false, [](Running& run) { ::kill(run.pid, SIGTERM); }, Ending::Rescued, 1},
    // Closing the terminal's window: the kernel hangs the terminal up (SIGHUP), and whatever
    // is written to it after that is lost.
    {"TerminalClosed", 1, true, closeErr, Ending::Rescued, 1},
    // clvra-format ... 2>&1 >report | head -c 200
    {"StderrReaderGone", 1, false, closeErr, Ending::Finished, 0},
    {"CallerOfSeveralHungUp", 2, false, [](Running& run) { ::kill(run.pid, SIGHUP); },
     Ending::Rescued, 1},
    {"CallerOfSeveralKilled", 2, false,
     [](Running& run) {
         ::kill(run.pid, SIGKILL);
         closeErr(run);
     },
     Ending::Finished, 0, true},
};

class SignalsDuringARun : public ClvraFormatTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override {
        ClvraFormatTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The runs a killed caller leaves behind become this test's children, to be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (int stick = 0; stick < GetParam().sticks; ++stick) {
            const std::string image = folder + "/" + imageName(stick);
            shell("truncate -s 64M " + image + " && mkfs.fat -F 32 -n BEFORE " + image);
        }
    }
    void TearDown() override {
        if (m_run.pid > 0) {
            ::kill(-m_run.pid, SIGKILL);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (m_run.errFd >= 0) {
            ::close(m_run.errFd);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    static std::string imageName(int stick) { return std::string(1, 'a' + stick) + ".img"; }

    // Starts the run over every stick, with the report of a single one in the file "report".
    void start(int sticks, bool terminal) {
        std::vector<std::string> arguments = {programUnderTest(), "--yes", "--label", kLabel};
        for (int stick = 0; stick < sticks; ++stick) {
            arguments.push_back(imageName(stick));
        }
        int errWrite = -1;
        std::string terminalName;
        if (terminal) {
            m_run.errFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(m_run.errFd, 0);
            ASSERT_EQ(::grantpt(m_run.errFd), 0);
            ASSERT_EQ(::unlockpt(m_run.errFd), 0);
            terminalName = ::ptsname(m_run.errFd);
        } else {
            int pipeFds[2];
            ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
            m_run.errFd = pipeFds[0];
            errWrite = pipeFds[1];
        }
        const std::string report = folder + "/report";
        m_run.pid = ::fork();
        ASSERT_GE(m_run.pid, 0);
        if (m_run.pid == 0) {
            if (terminal) {
                // A session of its own, whose controlling terminal this one becomes.
                ::setsid();
                errWrite = ::open(terminalName.c_str(), O_RDWR);
                ::dup2(errWrite, STDIN_FILENO);
            } else {
                ::setpgid(0, 0);
                ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
            }
            ::dup2(errWrite, STDERR_FILENO);
            ::dup2(::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::setenv("LD_PRELOAD", SLOW_MEDIUM_PRELOAD, 1);
            ::setenv("CALVORA_SLOW_MEDIUM_BYTES_PER_SECOND", "25165824", 1);  // 24 MiB/s
            // Under AddressSanitizer the preloaded library comes before its runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv(
                "ASAN_OPTIONS",
                (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(),
                1);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (errWrite >= 0) {
            ::close(errWrite);
        }
    }

    // What the run wrote on stderr until every stick's zeros had begun (a percentage above 0
    // for each); false after 60 s or at its end.
    bool waitForTheZeros(int sticks) {
        const std::regex percentage(sticks == 1 ? R"(()(\d+)%)" : R"(([a-z])\.img:\s+(\d+)%)");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{m_run.errFd, POLLIN, 0};
            if (::poll(&watched, 1, 200) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::read(m_run.errFd, buffer, sizeof buffer);
            if (count <= 0) {
                ADD_FAILURE() << "the run ended before its zeros:\n" << seen;
                return false;
            }
            seen.append(buffer, static_cast<std::size_t>(count));
            std::map<std::string, bool> begun;
            for (std::sregex_iterator it(seen.begin(), seen.end(), percentage), end; it != end;
                 ++it) {
                begun[(*it)[1].str()] = begun[(*it)[1].str()] || std::stoi((*it)[2].str()) > 0;
            }
            int zeroing = 0;
            for (const auto& stick : begun) {
                zeroing += stick.second ? 1 : 0;
            }
            if (zeroing == sticks) {
                return true;
            }
        }
        ADD_FAILURE() << "no zeros within 60 s:\n" << seen;
        return false;
    }

    // Reads what is left on stderr, unless the test closed it, and waits for the run and for
    // every run it started; the exit codes, the run's own first (-1 for one ended by a signal).
    std::vector<int> waitForTheEnd() {
        if (m_run.errFd >= 0) {
            char buffer[4096];
            // A terminal's master side reads EIO once the run has closed its side.
            while (::read(m_run.errFd, buffer, sizeof buffer) > 0) {
            }
        }
        std::vector<int> codes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::map<pid_t, int> ended;
        for (;;) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                ended[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                continue;
            }
            if (pid < 0 || std::chrono::steady_clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        codes.push_back(ended.count(m_run.pid) != 0 ? ended[m_run.pid] : -2);
        ended.erase(m_run.pid);
        for (const auto& other : ended) {
            codes.push_back(other.second);
        }
        m_run.pid = -1;
        return codes;
    }

    Running m_run;
};

TEST_P(SignalsDuringARun, EndsWithAFileSystemAndAnHonestReport) {
    const SignalCase& c = GetParam();
    start(c.sticks, c.terminal);
    ASSERT_TRUE(waitForTheZeros(c.sticks));
    c.strike(m_run);
    const std::vector<int> codes = waitForTheEnd();

    // A killed caller's runs go on alone; otherwise the run the test started answers for all.
    if (c.callerKilled) {
        EXPECT_EQ(codes.size(), 1u + static_cast<std::size_t>(c.sticks));
        for (std::size_t i = 1; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i], c.exitCode) << "run " << i;
        }
    } else {
        EXPECT_EQ(codes.front(), c.exitCode);
    }
    for (int stick = 0; stick < c.sticks; ++stick) {
        const std::string image = folder + "/" + imageName(stick);
        SCOPED_TRACE(image);
        const std::string report =
            readFile(c.sticks == 1 ? folder + "/report"
                                   : folder + "/clvra-report-" + imageName(stick) + ".txt");
        EXPECT_EQ(blkid(image, "TYPE"), "vfat");
        EXPECT_EQ(blkid(image, "LABEL"), kLabel) << report;
        if (c.ending == Ending::Rescued) {
            EXPECT_NE(report.find("Stopped at your request after"), std::string::npos) << report;
            EXPECT_NE(report.find("The drive holds a fresh empty FAT32 file system"),
                      std::string::npos)
                << report;
            EXPECT_EQ(report.find("Finished : OK"), std::string::npos) << report;
        } else {
            EXPECT_NE(report.find("Finished : OK"), std::string::npos) << report;
            EXPECT_NE(report.find("Volume Label  : " + kLabel), std::string::npos) << report;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsDuringARun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace calvora::tools::testing
