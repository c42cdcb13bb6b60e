// Sticks whose file-system structures lie: clvra-format lists them promptly with no size above
// the device's, in little memory, and formats them like any other stick. The broken images
// are made here from fresh mkfs images; the listing needs root for loop devices.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_volumes.h"
#include "loop_sticks.h"
#include "test_shell.h"

namespace {

// A drive list of hostile sticks stays small: 64 MiB. What the bound catches is a lying size
// field taken as an allocation size (hundreds of MiB or more). Under AddressSanitizer the
// figure is mostly the sanitizer's own and grows with what the run allocated and freed, not
// with the sticks: the quarantine keeps up to 256 MiB of freed blocks (its default
// quarantine_size_mb) and the shadow and allocator metadata add up to 64 MiB more. A run of
// 201,700 KiB there was no fault. So the sanitizer build's bound is the program's 64 MiB plus
// that 320 MiB margin.
constexpr long kProgramMemoryKiB = 64 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKiB = kProgramMemoryKiB + (256 + 64) * 1024;
#else
constexpr long kMemoryBoundKiB = kProgramMemoryKiB;
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ChildRun {
    bool finished = false;  // false: killed by the hang guard
    int exitCode = -1;
    std::string output;
    std::chrono::milliseconds elapsed{0};
    long maxRssKiB = 0;
};

// Runs the program with its output captured; kills it when it runs past the guard.
ChildRun runGuarded(const std::vector<std::string>& arguments, std::chrono::seconds guard) {
    ChildRun result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    bool open = true;
    while (open) {
        const auto left = guard - (std::chrono::steady_clock::now() - start);
        if (left <= 0s) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd poller{pipeFds[0], POLLIN, 0};
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (::poll(&poller, 1, static_cast<int>(std::min<long long>(waitMs, 200) + 1)) > 0) {
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            open = got > 0;
            if (got > 0) {
                result.output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    result.finished = WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKiB = usage.ru_maxrss;
    return result;
}

using calvora::testing::haveTool;
using calvora::testing::LoopSticks;
using calvora::testing::runCommand;
using calvora::testing::shell;

// The size column of the --list line that names the device, in bytes; -1 for "-", empty when
// no line names it.
std::optional<double> listedBytes(const std::string& listing, const std::string& device) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // A stick whose layout is not one volume filling it is marked after its device.
        line = line.substr(0, line.find("  [odd layout:"));
        if (!line.ends_with("  " + device)) {
            continue;
        }
        std::istringstream words(line.substr(0, line.size() - device.size()));
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) {
            tokens.push_back(word);
        }
        if (!tokens.empty() && tokens.back() == "-") {
            return -1;
        }
        if (tokens.size() < 2) {
            return std::nullopt;
        }
        const std::string unit = tokens.back();
        const double value = std::strtod(tokens[tokens.size() - 2].c_str(), nullptr);
        const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
        for (int i = 0; i < 5; ++i) {
            if (unit == units[i]) {
                return value * static_cast<double>(1ull << (10 * i));
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

class HostileStickTest : public ::testing::Test {
protected:
    // The crafted images whose mkfs tool is installed, each made fresh.
    std::vector<std::pair<const calvora::test::CraftedVolume*, std::string>> makeImages() {
        std::vector<std::pair<const calvora::test::CraftedVolume*, std::string>> images;
        for (const calvora::test::CraftedVolume& volume : calvora::test::craftedVolumes()) {
            const std::string mkfs = volume.mkfs;
            if (!haveTool(mkfs.substr(0, mkfs.find(' ')))) {
                std::cout << "[ SKIPPED  ] " << volume.name << ": " << mkfs << " is missing\n";
                continue;
            }
            const std::string image =
                m_sticks.image(std::string(volume.name) + ".img", volume.imageBytes);
            const calvora::testing::CommandResult made = runCommand(mkfs + " " + image);
            if (made.status != 0 || !volume.craft(image)) {
                ADD_FAILURE() << "could not make " << volume.name << "\n" << made.output;
                continue;
            }
            images.emplace_back(&volume, image);
        }
        return images;
    }

    LoopSticks m_sticks{"calvora-hostile"};
};

TEST_F(HostileStickTest, TheListAnswersPromptlyWithNoSizeAboveTheDevice) {
    if (const std::string why = calvora::testing::loopSticksUnavailable({}); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::vector<std::pair<std::string, std::uint64_t>> devices;  // loop device, image size
    for (const auto& [volume, image] : makeImages()) {
        const std::string loop = m_sticks.attach(image);
        ASSERT_TRUE(loop.starts_with("/dev/loop")) << loop;
        devices.emplace_back(loop, volume->imageBytes);
    }
    ChildRun list = runGuarded({CLVRA_FORMAT_PROGRAM, "--list"}, 30s);
    std::cout << "clvra-format --list: " << list.elapsed.count() << " ms, max RSS "
              << list.maxRssKiB << " KiB\n";
    ASSERT_TRUE(list.finished) << "no answer within 30 s:\n" << list.output;
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_LT(list.maxRssKiB, kMemoryBoundKiB);
    for (const auto& [loop, bytes] : devices) {
        std::optional<double> listed = listedBytes(list.output, loop);
        ASSERT_TRUE(listed) << loop << " is not listed:\n" << list.output;
        EXPECT_LE(*listed, static_cast<double>(bytes) * 1.001) << loop << "\n" << list.output;
    }
}

TEST_F(HostileStickTest, EachCanStillBeFormatted) {
    if (!haveTool("mkfs.fat") || !haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    for (const auto& [volume, image] : makeImages()) {
        SCOPED_TRACE(volume->name);
        ChildRun format =
            runGuarded({CLVRA_FORMAT_PROGRAM, "--fs", "FAT", "--yes", "--label", "X", image}, 90s);
        std::cout << volume->name << ": formatted in " << format.elapsed.count() << " ms, max RSS "
                  << format.maxRssKiB << " KiB\n";
        ASSERT_TRUE(format.finished) << "no end within 90 s:\n" << format.output;
        EXPECT_EQ(format.exitCode, 0) << format.output;
        EXPECT_EQ(shell("blkid -p -s LABEL -o value " + image), "X\n");
    }
}

}  // namespace
