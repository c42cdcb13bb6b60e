// Sticks pulled out of the bus while Calvora writes them (its zeros, the capacity check's
// pattern, mkfs), and eight sticks behind a USB hub formatted by one call.
#include <gtest/gtest.h>

#include <thread>

#include "lab_suite.h"

namespace calvora::lab {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr int kHubSticks = 8;
constexpr std::uint64_t kSlowStick = 16 * kMiB;  // written a second

class PulledSticksLab : public LabSuite<PulledSticksLab> {
public:
    static constexpr const char* kGuestName = "pulled-sticks";
    static std::vector<LabDisk> disks() {
        std::vector<LabDisk> disks = {
            // Blank: a full format, whose zeros on a slow stick take long enough to be pulled
            // during (qemu writes the zeros of a fast one in under a second).
            {.id = "zeros", .size = 256 * kMiB, .writeBytesPerSecond = kSlowStick},
            // The check for bad and fake capacity writes its pattern over the whole stick.
            {.id = "verify", .size = 256 * kMiB, .writeBytesPerSecond = kSlowStick},
            // Holding FAT32 already: a quick format, so the pull comes during mkfs.fat.
            {.id = "mkfs", .size = 40ull << 30, .hostPrepare = "mkfs.fat -F 32 \"$IMAGE\""},
            // "Use the whole stick" over an old file system: pulled once the new table's first
            // sector is written and before it is flushed.
            {.id = "table", .hostPrepare = "mkfs.fat -n OLD \"$IMAGE\""},
            // Blank, formatted by the user through the disk service.
            {.id = "service", .size = 256 * kMiB, .writeBytesPerSecond = kSlowStick},
        };
        for (int n = 1; n <= kHubSticks; ++n) {
            disks.push_back({.id = "hub" + std::to_string(n),
                             .bus = Bus::UsbHub,
                             .size = 16 * kMiB,
                             .hostPrepare = "mkfs.fat \"$IMAGE\""});
        }
        return disks;
    }
};

struct PullCase {
    const char* stick;
    const char* arguments;
    // Guest shell code that returns once the run has reached the moment of the pull.
    const char* moment;
    const char* when;  // that moment, for the test's output
    // Guest shell code run first, and the words before clvra-format (an environment, a user).
    const char* prepare = "";
    const char* runner = "";
    // Whether the report must say that the drive has gone: every pull where the run can tell a
    // pulled stick from a failing or swapped one.
    bool saysGone = false;
    bool throughTheService = false;  // the run is the disk service's
};

constexpr const char* kProgressShown =
    "until grep -q '[1-9][0-9]*%' run.err 2>/dev/null; do sleep 0.05; done";

const PullCase kPullCases[] = {
    {.stick = "zeros",
     .arguments = "--fs FAT32",
     .moment = kProgressShown,
     .when = "during the zeros",
     .saysGone = true},
    {.stick = "verify",
     .arguments = "--fs FAT32 --verify",
     .moment = kProgressShown,
     .when = "during the capacity check",
     .saysGone = true},
    {.stick = "mkfs",
     .arguments = "--fs FAT32 --quick",
     .moment = "until pgrep -x mkfs.fat >/dev/null; do sleep 0.02; done",
     .when = "during mkfs.fat",
     .saysGone = true},
    // The preload holds the run right after the table's first sector is written (tests/lab/
    // table_write_hold.cpp), until the stick has gone.
    {.stick = "table",
     .arguments = "--fs FAT --whole-device",
     .moment = "until [ -e held ]; do sleep 0.05; done",
     .when = "between the new partition table's write and its flush",
     .runner = "LD_PRELOAD=$table_hold CALVORA_LAB_HOLD=$PWD/held ",
     .saysGone = true},
    // The user's run: the disk service (pkexec, polkit) does the zeros and must end with it.
    {.stick = "service",
     .arguments = "--fs FAT32",
     .moment = kProgressShown,
     .when = "during the zeros of the disk service, as a user",
     .prepare = "polkit_up || exit 99",
     .runner = "as_test_user ",
     .saysGone = true,
     .throughTheService = true},
};

void PrintTo(const PullCase& pull, std::ostream* out) {
    *out << pull.stick;
}

class PulledSticksLabDuring : public PulledSticksLab,
                              public ::testing::WithParamInterface<PullCase> {};

// The run starts in the guest; once it reaches the moment, the guest says so in the share and
// the host pulls the stick (QMP device_del). The run must end by itself with an honest report.
TEST_P(PulledSticksLabDuring, EndsWithAnHonestReportAndLeavesNoMount) {
    const PullCase& pull = GetParam();
    const std::string id = pull.stick;
    checks(std::string("clvra-format ") + pull.arguments + " on a stick pulled " + pull.when +
           ": it ends by itself with exit 1, no \"OK\", no mount left, no \"too small\", no "
           "disk service left" +
           (pull.saysGone ? ", and the report says the drive has gone" : ""));
    const int command = guest().start(std::string(pull.prepare) + "\ndev=$(disk " + id +
                                      ") || exit 99\n"
                                      "rm -f run.err held\n" +
                                      std::string(pull.runner) + "$clvra_format --yes " +
                                      std::string(pull.arguments) +
                                      " $dev >run.out 2>run.err &\n"
                                      "run=$!\n" +
                                      pull.moment +
                                      "\n"
                                      "echo \"services at the pull $(pgrep -c -x "
                                      "clvra-disk-serv)\"\n"
                                      "touch pull-" +
                                      id +
                                      "\n"
                                      "wait $run; rc=$?\n"
                                      "gone $dev\n"
                                      "echo \"exit $rc\"\n"
                                      "grep -c \"^${dev}\" /proc/mounts | sed 's/^/mounts /'\n"
                                      "echo \"services $(pgrep -c -x clvra-disk-serv)\"\n"
                                      "cat run.out; cat run.err >&2\n");
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!guest().shareHas("pull-" + id) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(guest().shareHas("pull-" + id)) << guest().wait(command, 1s).err;
    guest().pull(id);

    const GuestRun run = guest().wait(command, 180s);
    ASSERT_NE(run.exitCode, -1) << "the run did not end:\n" << run.out << run.err;
    // One run, one verdict: failed (exit 1), never "OK", and the report says why.
    EXPECT_NE(run.out.find("exit 1\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("Finished : OK"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mounts 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("services at the pull ") +
                           (pull.throughTheService ? "1" : "0") + "\n"),
              std::string::npos)
        << run.out;
    // The disk service ends with its run: its caller has reaped it by the time it ends.
    EXPECT_NE(run.out.find("services 0\n"), std::string::npos) << run.out;
    // A stick that has gone is not "too small" for the file system, nor another one's.
    EXPECT_EQ(run.out.find("too small"), std::string::npos) << run.out;
    if (pull.saysGone) {
        EXPECT_NE(run.out.find("The drive has gone (pulled out"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Pulled, PulledSticksLabDuring, ::testing::ValuesIn(kPullCases),
                         [](const auto& info) { return std::string(info.param.stick); });

TEST_F(PulledSticksLab, EightSticksOnAHubAreFormattedByOneCall) {
    std::string script = "targets=''\n";
    for (int n = 1; n <= kHubSticks; ++n) {
        script += "targets=\"$targets $(disk hub" + std::to_string(n) + ")\" || exit 99\n";
    }
    script +=
        "mkdir -p several && cd several && rm -f clvra-report-*\n"
        "$clvra_format --yes --quick --fs FAT --label CLASS $targets; echo \"exit $?\"\n"
        "for target in $targets; do\n"
        "  report=clvra-report-${target#/dev/}.txt\n"
        "  grep -q 'Finished : OK' $report && echo \"ok ${target#/dev/}\"\n"
        "  echo \"label ${target#/dev/} $(blkid -o value -s LABEL $target)\"\n"
        "done\n";
    const GuestRun run = guest().run(script, 240s);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("exit 0\n"), std::string::npos) << run.out << run.err;
    std::size_t formatted = 0;
    std::size_t labelled = 0;
    for (std::size_t at = 0; (at = run.out.find("\nok ", at)) != std::string::npos; ++at) {
        ++formatted;
    }
    for (std::size_t at = 0; (at = run.out.find(" CLASS\n", at)) != std::string::npos; ++at) {
        ++labelled;
    }
    EXPECT_EQ(formatted, static_cast<std::size_t>(kHubSticks)) << run.out << run.err;
    EXPECT_EQ(labelled, static_cast<std::size_t>(kHubSticks)) << run.out << run.err;
}

}  // namespace
}  // namespace calvora::lab
