// clvra-format as an ordinary user (pkexec starts the disk service, which formats) against
// clvra-format as root (the format library in its own process): a quick FAT32 format of a
// loop device of its own each, whole process against whole process (the service's start
// included), interleaved, several runs. Real polkit, as the tests set it up; fails when a run
// inside it failed.
//   user_vs_root [RUNS]
// Goal: user / root <= 1.3.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loop_sticks.h"
#include "platform/linux/polkit_check.h"
#include "polkit_session.h"

namespace {

using calvora::testing::LoopSticks;
using calvora::testing::PolkitRuleAnswer;
using calvora::testing::PolkitSession;
using calvora::testing::UserRun;

void printRow(const char* label, std::vector<double> values, const char* format) {
    std::sort(values.begin(), values.end());
    std::printf("%-34s ", label);
    for (double value : {values.front(), values[(values.size() - 1) / 2], values.back()}) {
        std::printf(format, value);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    if (const std::string why = PolkitSession::missingPrerequisite(); !why.empty()) {
        std::fprintf(stderr, "bench failed: %s\n", why.c_str());
        return 1;
    }
    const std::string service = std::string(CALVORA_SERVICE_FOLDER) + "/clvra-disk-service";
    PolkitSession session(PolkitSession::Options{CALVORA_SERVICE_FOLDER});
    session.setRules({{calvora::platform::linux_os::kFormatActionId, PolkitRuleAnswer::Yes},
                      calvora::testing::pkexecGrant(service)});
    LoopSticks sticks("calvora-bench-user");
    const std::string asRoot = sticks.stick("root.img");
    const std::string asUser = sticks.stick("user.img");
    // A loop device is the user's removable drive when the user could write its image.
    if (asRoot.empty() || asUser.empty() || ::chmod(sticks.folder().c_str(), 0711) != 0 ||
        ::chown(sticks.imageOf(asUser).c_str(), session.testUid(), session.testGid()) != 0) {
        std::fprintf(stderr, "bench failed: no loop devices of its own\n");
        return 1;
    }
    const auto timed = [](const auto& run, const std::string& what) {
        const auto start = std::chrono::steady_clock::now();
        const UserRun done = run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done.exitCode || *done.exitCode != 0) {
            std::fprintf(stderr, "bench failed: %s\n%s%s\n", what.c_str(), done.out.c_str(),
                         done.err.c_str());
            std::exit(1);
        }
        return seconds;
    };
    const auto arguments = [](const std::string& loop) {
        return std::vector<std::string>{
            CLVRA_FORMAT_PROGRAM, "--yes", "--quick", "--label", "BENCH", loop};
    };
    std::vector<double> user;
    std::vector<double> root;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        root.push_back(timed([&] { return session.runProgram(arguments(asRoot)); }, "as root"));
        user.push_back(timed([&] { return session.runProgramAsTestUser(arguments(asUser)); },
                             "as the user, through pkexec"));
        ratios.push_back(user.back() / root.back());
    }
    std::printf("%-34s %10s %10s %10s\n", "", "min", "median", "max");
    printRow("quick, as root (s)", root, "%10.3f ");
    printRow("quick, as the user via pkexec (s)", user, "%10.3f ");
    printRow("quick, user / root", ratios, "%10.2f ");
    std::printf("64 MiB loop devices, %d interleaved runs\n", runs);
    return 0;
}
