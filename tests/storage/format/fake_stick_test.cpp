// The check for bad and fake capacity on sticks that lie: a loop device over a file of a small
// FUSE file system of this test's own (fake_stick_fuse), which claims more than it holds and
// wraps writes past what it holds to the start, or has a bad range. The format library finds
// the real capacity, the bad blocks and the first of them; a good stick passes; a stop in any
// pass leaves a usable drive, and a stop before the first write leaves it untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "platform/linux/exec_arguments.h"
#include "storage/format/capacity_check.h"
#include "storage/format/linux_format_library.h"
#include "storage/format/run_report.h"

#include "fake_stick_fixture.h"
#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::format;
namespace {
namespace fs = std::filesystem;
using calvora::storage::testing::shell;
using calvora::storage::testing::StickShape;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Event {
    std::uint32_t code = 0;
    std::int32_t percent = -1;
    std::uint8_t flag = 0;
    std::string text;
};

std::vector<Event>* g_events = nullptr;
std::function<bool(const Event&)>* g_answer = nullptr;

std::uint8_t recordCallback(std::uint32_t code, std::uint32_t, void* data) {
    Event event;
    event.code = code;
    if (code == 0 && data != nullptr) {
        event.percent = *static_cast<const std::int32_t*>(data);
    } else if (code == 11 && data != nullptr) {
        event.flag = *static_cast<const std::uint8_t*>(data);
    } else if (code == 14 && data != nullptr) {
        event.text = static_cast<const platform::TextOutput*>(data)->output;
    }
    g_events->push_back(event);
    return *g_answer && !(*g_answer)(event) ? 0 : 1;
}

class FakeStickRun : public testing::FakeStickTest {
protected:
    // "FormatEx" on the device (FAT32, full, unless told), with the check; its events.
    const std::vector<Event>& formatWithCheck(const std::string& device,
                                              const std::u16string& fileSystem = u"FAT32",
                                              bool quick = false) {
        m_events.clear();
        testing::OneDrive devices(device);
        storage::format::LinuxFormatOptions options =
            storage::format::LinuxFormatOptions::defaults("CP437");
        options.checkCapacity = true;
        storage::format::LinuxFormatLibrary library(devices, options);
        EXPECT_TRUE(library.load("fmifs.dll"));
        platform::FormatExArguments arguments{};
        arguments.root = u"E:\\";
        arguments.mediaFlag = platform::kMediaHardDisk;
        arguments.fileSystemName = fileSystem;
        arguments.label = u"CHECKED";
        arguments.quickFormat = quick ? 1 : 0;
        g_events = &m_events;
        g_answer = &answer;
        library.formatEx(arguments, &recordCallback);
        g_events = nullptr;
        g_answer = nullptr;
        return m_events;
    }

    std::string texts() const {
        std::string joined;
        for (const Event& event : m_events) {
            if (event.code == 14) {
                joined += event.text + "\n";
            }
        }
        return joined;
    }
    std::optional<bool> finishedFlag() const {
        if (m_events.empty() || m_events.back().code != 11) {
            return std::nullopt;
        }
        return m_events.back().flag != 0;
    }
    // A number the report gives after the pattern's text, or none.
    std::optional<std::uint64_t> reported(const std::string& pattern) const {
        std::smatch match;
        const std::string all = texts();
        if (!std::regex_search(all, match, std::regex(pattern))) {
            return std::nullopt;
        }
        return std::stoull(match[1].str());
    }

    std::function<bool(const Event&)> answer;
    std::vector<Event> m_events;
};

struct Finding {
    const char* name;
    StickShape shape;
    std::optional<std::uint64_t> realCapacity;
    std::optional<std::uint64_t> firstBad;
    std::uint64_t badBlocks;
    // What blkid finds afterwards: FAT32 needs 32 MiB, so a stick that holds less keeps none.
    const char* fileSystem = "vfat\n";
};

// The bytes a FAT boot sector says its file system covers.
std::uint64_t fatVolumeBytes(const std::string& device) {
    return std::stoull(shell("od -An -t u4 -j 32 -N 4 " + device)) *
           std::stoull(shell("od -An -t u2 -j 11 -N 2 " + device));
}

void PrintTo(const Finding& finding, std::ostream* out) {
    *out << finding.name;
}

class FakeStickFindings : public FakeStickRun, public ::testing::WithParamInterface<Finding> {};

TEST_P(FakeStickFindings, AreReported) {
    const Finding& expected = GetParam();
    const std::string loop = attachStick(expected.shape);
    ASSERT_FALSE(loop.empty());
    formatWithCheck(loop);
    SCOPED_TRACE(texts());

    const bool good = expected.badBlocks == 0 && !expected.realCapacity;
    EXPECT_EQ(finishedFlag(), good) << "a drive that fails the check is no successful format";
    EXPECT_EQ(texts().find("no bad blocks") != std::string::npos, good);
    EXPECT_EQ(reported("Bad blocks: (\\d+) of"),
              good ? std::nullopt : std::optional(expected.badBlocks));
    EXPECT_EQ(reported("the first at byte (\\d+)"), expected.firstBad);
    const std::optional<std::uint64_t> real = reported("Real capacity: .*\\((\\d+) bytes\\)");
    ASSERT_EQ(real.has_value(), expected.realCapacity.has_value());
    if (real) {
        EXPECT_LE(*real > *expected.realCapacity ? *real - *expected.realCapacity
                                                 : *expected.realCapacity - *real,
                  kMiB);
    }
    // The file system ends where the stick's real capacity does, or there is none. It is looked
    // for within that capacity: a stick whose tail fails every read fails a look at its end.
    const std::string within =
        expected.realCapacity ? " -S " + std::to_string(*expected.realCapacity) : "";
    EXPECT_EQ(shell("blkid -p" + within + " -s TYPE -o value " + loop), expected.fileSystem);
    if (expected.realCapacity) {
        const std::string fits = "This stick holds " + reportSizeText(*expected.realCapacity) +
                                 " although it claims " + reportSizeText(expected.shape.claimed);
        EXPECT_NE(texts().find(fits + (*expected.fileSystem != '\0'
                                           ? "; the file system was made to fit"
                                           : ", and the file system does not fit there")),
                  std::string::npos);
    }
    // Two passes over the stick, whatever the check found: its pattern has replaced every old
    // byte, so no zeros follow it.
    EXPECT_EQ(texts().find("Writing zeros"), std::string::npos);
    if (*expected.fileSystem != '\0') {
        EXPECT_LE(fatVolumeBytes(loop), expected.realCapacity.value_or(expected.shape.claimed));
        EXPECT_NE(texts().find("No zeros after the check"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, FakeStickFindings,
    ::testing::Values(
        Finding{"GoodStick", {48 * kMiB, 48 * kMiB}, std::nullopt, std::nullopt, 0},
        // Holds 40 of 64 MiB: 24 MiB of blocks would land on the first 40. The probe finds that
        // first, so the pattern stops there, and the first bad block is the first it lacks.
        Finding{"FakeCapacity", {64 * kMiB, 40 * kMiB}, 40 * kMiB, 40 * kMiB, 24 * kMiB / 4096},
        Finding{"FakeCapacityTooSmallForFat32",
                {64 * kMiB, 24 * kMiB},
                24 * kMiB,
                24 * kMiB,
                40 * kMiB / 4096,
                ""},
        Finding{"FakeCapacityUnderTwice",
                {40 * kMiB, 24 * kMiB},
                24 * kMiB,
                24 * kMiB,
                16 * kMiB / 4096,
                ""},
        Finding{"BadRegionReadsOtherBytes",
                {48 * kMiB, 48 * kMiB, 8 * kMiB + 4096, kMiB, "flip"},
                std::nullopt,
                8 * kMiB + 4096,
                kMiB / 4096},
        Finding{"BadRegionFailsEveryRead",
                {48 * kMiB, 48 * kMiB, 20 * kMiB, 512 * 1024, "error"},
                std::nullopt,
                20 * kMiB,
                512 * 1024 / 4096},
        // Every read past 40 MiB fails: the fitted FAT32 is read back within the 40 MiB.
        Finding{"TailFailsEveryRead",
                {64 * kMiB, 64 * kMiB, 40 * kMiB, 24 * kMiB, "error"},
                40 * kMiB,
                40 * kMiB,
                24 * kMiB / 4096}),
    [](const ::testing::TestParamInfo<Finding>& info) { return info.param.name; });

// Where in the run the stop comes: the percentage band of each pass.
struct StopPoint {
    const char* name;
    std::int32_t from;  // the first percentage, over this, that answers stop
    std::int32_t to;
};

void PrintTo(const StopPoint& point, std::ostream* out) {
    *out << point.name;
}

class FakeStickStops : public FakeStickRun, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(FakeStickStops, LeaveAUsableDrive) {
    const StopPoint& point = GetParam();
    const std::string loop = attachStick({48 * kMiB, 48 * kMiB});
    ASSERT_FALSE(loop.empty());
    std::int32_t stoppedAt = -1;
    answer = [&](const Event& event) {
        if (event.code == 0 && event.percent > point.from && event.percent < point.to &&
            stoppedAt < 0) {
            stoppedAt = event.percent;
        }
        return stoppedAt < 0;
    };
    formatWithCheck(loop);
    SCOPED_TRACE(texts());
    ASSERT_GE(stoppedAt, 0) << "no progress in that pass";
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find("Stopped at your request"), std::string::npos);
    EXPECT_NE(texts().find("fresh empty FAT32"), std::string::npos);
    EXPECT_EQ(shell("blkid -p -s TYPE -o value " + loop), "vfat\n");
    // Once stopped, the pass in hand made no further progress.
    bool afterStop = false;
    for (const Event& event : m_events) {
        if (afterStop && event.code == 0) {
            EXPECT_FALSE(event.percent > stoppedAt && event.percent < point.to) << event.percent;
        }
        afterStop = afterStop || (event.code == 0 && event.percent == stoppedAt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, FakeStickStops,
    ::testing::Values(StopPoint{"WritingThePattern", 0, format::kCheckWriteEndPercent},
                      StopPoint{"ReadingItBack", format::kCheckWriteEndPercent,
                                format::kCheckReadEndPercent}),
    [](const ::testing::TestParamInfo<StopPoint>& info) { return info.param.name; });

TEST_F(FakeStickRun, AStopBeforeThePatternsFirstWriteLeavesTheDriveAsItWas) {
    const std::string loop = attachStick({40 * kMiB, 40 * kMiB});
    ASSERT_FALSE(loop.empty());
    shell("mkfs.fat -F 32 -n BEFORE " + sticks().ours(loop));
    const std::string before = shell("md5sum < " + loop);
    // The library's last chance to stop, then the check's first report: stop there.
    int zeros = 0;
    answer = [&](const Event& event) {
        return !(event.code == 0 && event.percent == 0 && ++zeros == 2);
    };
    formatWithCheck(loop);
    SCOPED_TRACE(texts());
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find("before anything was written: the drive is as it was"),
              std::string::npos);
    EXPECT_EQ(shell("md5sum < " + loop), before);
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + loop), "BEFORE\n");
}

// One partition of a fake stick, checked (the probe, then the whole surface for a full format):
// its blocks from 16 MiB on wrap onto the stick's first 8 MiB, its table and the partition before
// it, which the user did not choose. The probe puts back what it overwrote there, and nothing
// after it writes past the 16 MiB the partition really holds.
TEST_F(FakeStickRun, ACheckedPartitionOfAFakeStickLeavesTheRestOfTheStickAsItWas) {
    const std::string loop = attachStick({64 * kMiB, 24 * kMiB});
    ASSERT_FALSE(loop.empty());
    shell(
        "printf 'label: dos\\n1MiB,7MiB,c\\n8MiB,,c\\n' | sfdisk -q --no-reread "
        "--no-tell-kernel " +
        sticks().ours(loop));
    shell("partx -a " + sticks().ours(loop));
    const std::string first = loop + "p1";
    const std::string second = loop + "p2";
    ASSERT_EQ(shell("blockdev --getsize64 " + second), std::to_string(56 * kMiB) + "\n");
    shell("head -c " + std::to_string(7 * kMiB) + " /dev/urandom | dd of=" + sticks().ours(first) +
          " bs=1M oflag=direct 2>/dev/null");
    // The table and the first partition, past every cache.
    const std::string headOfStick = "blockdev --flushbufs " + loop + "; dd if=" + loop +
                                    " bs=1M count=8 iflag=direct 2>/dev/null | md5sum";
    const std::string before = shell(headOfStick);

    // A full format, a quick one, and a full one stopped while the pattern is written (its
    // rescue writes a fresh file system).
    for (const auto& [quick, stopped] : {std::pair{false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(quick ? "quick" : stopped ? "stopped" : "full");
        answer = [stopped](const Event& event) {
            return !(stopped && event.code == 0 && event.percent > 0 &&
                     event.percent < format::kCheckWriteEndPercent);
        };
        formatWithCheck(second, u"FAT", quick);
        SCOPED_TRACE(texts());
        EXPECT_EQ(finishedFlag(), false);
        EXPECT_NE(texts().find(stopped ? "fresh empty FAT16 file system;"
                                       : "This stick holds 16.0 MiB although it claims 56.0 MiB; "
                                         "the file system was made to fit 16.0 MiB"),
                  std::string::npos);
        EXPECT_EQ(shell(headOfStick), before) << "the run wrote outside the chosen partition";
        // The probe's block that reads back where the stick wraps is no bad block.
        EXPECT_EQ(texts().find("read back wrong"), std::string::npos);
        EXPECT_EQ(shell("blkid -p -s LABEL -o value " + second), "CHECKED\n");
        EXPECT_LE(fatVolumeBytes(second), 16 * kMiB);
    }
}

// clvra-format --verify: the report on the terminal, and the exit status of a failed run.
TEST_F(FakeStickRun, ClvraFormatVerifyReportsTheRealCapacity) {
    const std::string loop = attachStick({64 * kMiB, 24 * kMiB});
    ASSERT_FALSE(loop.empty());
    const calvora::testing::SeparateOutput run = calvora::testing::runSeparately(
        std::string(CLVRA_FORMAT_PROGRAM) + " --verify --yes --label FAKE " + loop);
    const std::string& output = run.out;
    EXPECT_NE(output.find("Real capacity: 24.0 MiB (25165824 bytes) of the 64.0 MiB"),
              std::string::npos)
        << output;
    EXPECT_EQ(run.status, 1) << output;
}

// What the report advises for a fake stick, done: one partition that ends at the real capacity
// holds every byte written to it, although the stick claims more.
TEST_F(FakeStickRun, APartitionEndingAtTheReportedCapacityHoldsEveryByte) {
    const std::string loop = attachStick({64 * kMiB, 24 * kMiB});
    ASSERT_FALSE(loop.empty());
    const std::string program = CLVRA_FORMAT_PROGRAM;
    const std::string checked = shell(program + " --verify --yes " + loop);
    std::smatch advice;
    ASSERT_TRUE(std::regex_search(checked, advice, std::regex("--partition-end (\\d+)")))
        << checked;
    EXPECT_EQ(advice[1].str(), std::to_string(24 * kMiB));

    const calvora::testing::SeparateOutput formatted =
        calvora::testing::runSeparately(program + " --whole-device --partition-end " +
                                        advice[1].str() + " --fs FAT --label REAL --yes " + loop);
    ASSERT_EQ(formatted.status, 0) << formatted.out;
    const std::string partition = loop + "p1";
    EXPECT_EQ(shell("blockdev --getsize64 " + partition), std::to_string(23 * kMiB) + "\n");
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + partition), "REAL\n");
    EXPECT_EQ(calvora::testing::runCommand("fsck.vfat -n " + partition).status, 0);

    // Every byte of the partition reads back as written: none of it wraps onto another.
    const std::string pattern =
        (fs::temp_directory_path() / ("calvora-pattern-" + std::to_string(::getpid()))).string();
    shell("head -c " + std::to_string(23 * kMiB) + " /dev/urandom > " + pattern);
    shell("dd if=" + pattern + " of=" + sticks().ours(partition) +
          " bs=1M oflag=direct 2>/dev/null");
    shell("blockdev --flushbufs " + partition);
    EXPECT_EQ(shell("cmp " + pattern + " " + partition + " && echo same"), "same\n");
    fs::remove(pattern);
}

}  // namespace
}  // namespace calvora::storage

namespace calvora::storage {
namespace {

// Where the file system goes on a fake stick: into a new partition of the whole stick, or onto
// the volume as it is (here the stick itself, without a partition table).
struct FitTarget {
    const char* name;
    const char* option;     // clvra-format's, besides the check
    const char* partition;  // what follows the loop device's name in the volume's
};

void PrintTo(const FitTarget& target, std::ostream* out) {
    *out << target.name;
}

class FakeStickFit : public FakeStickRun, public ::testing::WithParamInterface<FitTarget> {};

// The bytes an exFAT's boot sector says it covers.
std::uint64_t exfatVolumeBytes(const std::string& device) {
    const std::string sectors = shell("od -An -t u8 -j 72 -N 8 " + device);
    const std::string shift = shell("od -An -t u1 -j 108 -N 1 " + device);
    return std::stoull(sectors) << std::stoul(shift);
}

// With the check, on a fake stick (the whole surface with a full format, the probe with a quick
// one): the file system ends at what the stick holds (and so does the whole stick's partition),
// the report says so, the run still fails; and the file system survives being filled to the last
// cluster (one of the claimed size wraps the fill onto its own start and no longer mounts).
TEST_P(FakeStickFit, AFakeSticksFileSystemIsMadeToFitAndSurvivesBeingFilled) {
    const std::string loop = attachStick({64 * kMiB, 24 * kMiB});
    ASSERT_FALSE(loop.empty());
    if (!calvora::testing::haveTool("mount.exfat-fuse") ||
        !calvora::testing::haveTool("fsck.exfat")) {
        GTEST_SKIP() << "needs exfat-fuse and exfatprogs";
    }
    const fs::path mountPoint = folder() / "filled";
    const fs::path pattern = folder() / "pattern";
    fs::create_directories(mountPoint);
    shell("head -c " + std::to_string(64 * kMiB) + " /dev/urandom > " + pattern.string());
    const std::string volume = loop + GetParam().partition;
    const std::string mount =
        "mount.exfat-fuse " + sticks().ours(volume) + " " + mountPoint.string();
    const std::string filled = (mountPoint / "fill").string();

    for (const char* check : {"--quick --verify", "--verify"}) {
        SCOPED_TRACE(check);
        const calvora::testing::CommandResult run = calvora::testing::runCommand(
            std::string(CLVRA_FORMAT_PROGRAM) + " " + GetParam().option + " " + check +
            " --fs EXFAT --yes " + loop);
        const std::string& output = run.output;
        EXPECT_NE(output.find("This stick holds 24.0 MiB although it claims 64.0 MiB; the file "
                              "system was made to fit 24.0 MiB"),
                  std::string::npos)
            << output;
        EXPECT_EQ(run.status, 1) << output;
        if (volume != loop) {
            ASSERT_EQ(shell("blockdev --getsize64 " + volume), std::to_string(23 * kMiB) + "\n")
                << output;
        }
        EXPECT_LE(exfatVolumeBytes(volume), 24 * kMiB) << output;
        EXPECT_GT(exfatVolumeBytes(volume), 22 * kMiB) << output;

        shell(mount);
        ASSERT_TRUE(testing::isMounted(mountPoint.string()));
        // Until the file system is full.
        shell("cp " + pattern.string() + " " + filled + " 2>/dev/null; sync");
        shell("fusermount -u " + mountPoint.string());
        EXPECT_EQ(calvora::testing::runCommand("fsck.exfat -n " + volume).status, 0);
        shell(mount);
        ASSERT_TRUE(testing::isMounted(mountPoint.string())) << "the filled exFAT does not mount";
        std::string size = shell("stat -c %s " + filled);
        size.erase(size.find_last_not_of('\n') + 1);
        EXPECT_GT(std::stoull(size), 20 * kMiB);
        EXPECT_EQ(shell("head -c " + size + " " + pattern.string() + " | cmp - " + filled +
                        " && echo same"),
                  "same\n");
        shell("fusermount -u " + mountPoint.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FakeStickFit,
                         ::testing::Values(FitTarget{"WholeStick", "--whole-device", "p1"},
                                           FitTarget{"TheVolumeAsItIs", "", ""}),
                         [](const ::testing::TestParamInfo<FitTarget>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace calvora::storage
