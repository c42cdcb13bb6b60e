// The choice between the kernel's zero-out and plain writes: what the device advertises in
// sysfs (a tree of the test's own), and pieces of work through fakes on a fake clock, counting
// which method zeroed what.
#include "storage/format/zeroing_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "temp_folder.h"

namespace calvora::storage::format {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint64_t kPiece = 4 * 1024 * 1024;

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

struct AdvertCase {
    const char* name;
    const char* writeZeroesMaxBytes;  // null: no such file
    const char* discardZeroesData;
    bool advertised;
};

TEST(DeviceAdvertisesZeroing, ReadsTheQueueOfTheDiskOrOfThePartitionsDisk) {
    const std::vector<AdvertCase> cases = {
        {"write-zeroes", "4294966784", "0", true},
        {"zeroed discards", "0", "1", true},
        {"neither", "0", "0", false},
        {"an old kernel without write-zeroes", nullptr, "0", false},
        {"unreadable numbers", "many", "none", false},
    };
    for (const AdvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder sys;
        const auto disk = sys.path() / "devices" / "sdb";
        if (c.writeZeroesMaxBytes) {
            writeFile(disk / "queue" / "write_zeroes_max_bytes", c.writeZeroesMaxBytes);
        }
        writeFile(disk / "queue" / "discard_zeroes_data", c.discardZeroesData);
        std::filesystem::create_directories(disk / "sdb1");
        EXPECT_EQ(deviceAdvertisesZeroing(disk), c.advertised);
        EXPECT_EQ(deviceAdvertisesZeroing(disk / "sdb1"), c.advertised);
    }
    EXPECT_FALSE(deviceAdvertisesZeroing(""));
    EXPECT_FALSE(deviceAdvertisesZeroing("/nonexistent/dev/block/8:16"));
}

// Two methods on a fake clock: each piece takes the time its script says (the last entry
// repeats), and counts the bytes it zeroed.
class ZeroingChoiceTest : public ::testing::Test {
protected:
    struct FakeMethod {
        std::vector<milliseconds> takes;
        bool refuses = false;
        std::uint64_t bytes = 0;
        int pieces = 0;
    };

    ZeroPiece piece(FakeMethod& method) {
        return [this, &method](std::uint64_t, std::uint64_t length) -> std::int64_t {
            if (method.refuses) {
                return -1;
            }
            const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(method.pieces),
                                                            method.takes.size() - 1);
            m_now += method.takes[index];
            ++method.pieces;
            method.bytes += length;
            return static_cast<std::int64_t>(length);
        };
    }

    // Zeros pieces of 4 MiB until total; whether the choice ended on the zero-out.
    bool zero(bool advertised, std::uint64_t pieces) {
        ZeroingChoice choice(advertised, piece(m_zeroOut), piece(m_writes),
                             [this] { return m_now; });
        for (std::uint64_t i = 0; i < pieces; ++i) {
            EXPECT_EQ(choice(i * kPiece, kPiece), static_cast<std::int64_t>(kPiece));
        }
        return choice.choseZeroOut();
    }

    Clock::time_point m_now{};
    FakeMethod m_zeroOut;
    FakeMethod m_writes;
};

TEST_F(ZeroingChoiceTest, ADeviceWithoutZeroingGetsOnlyWrites) {
    m_zeroOut.takes = {milliseconds(0)};
    m_writes.takes = {milliseconds(200)};
    EXPECT_FALSE(zero(false, 20));
    EXPECT_EQ(m_zeroOut.pieces, 0);
    EXPECT_EQ(m_writes.bytes, 20 * kPiece);
}

TEST_F(ZeroingChoiceTest, AnOffloadingDeviceNeedsNoWriteTrial) {
    // 4 MiB in under a millisecond: no stick writes that fast.
    m_zeroOut.takes = {milliseconds(0)};
    m_writes.takes = {milliseconds(2)};
    EXPECT_TRUE(zero(true, 20));
    EXPECT_EQ(m_writes.pieces, 0);
    EXPECT_EQ(m_zeroOut.bytes, 20 * kPiece);
}

// Load elsewhere slowed the first zero-out piece (as one timed piece each picked plain writes
// under load); the device zeroes itself, so the zero-out still does the rest.
TEST_F(ZeroingChoiceTest, ALoadSpikeOnATrialPieceDoesNotFlipTheChoice) {
    m_zeroOut.takes = {milliseconds(400), milliseconds(3)};
    m_writes.takes = {milliseconds(100)};
    EXPECT_TRUE(zero(true, 100));
    EXPECT_LE(m_writes.pieces, 3);
    EXPECT_GE(m_zeroOut.pieces, 100 - 3);
}

// A loop device over a file system that cannot zero ranges: the kernel falls back to writing
// zero pages, clearly slower than large writes in every trial.
TEST_F(ZeroingChoiceTest, AZeroOutClearlySlowerThanWritesHandsOverToWrites) {
    m_zeroOut.takes = {milliseconds(120)};
    m_writes.takes = {milliseconds(40)};
    EXPECT_FALSE(zero(true, 100));
    EXPECT_LE(m_zeroOut.pieces, 3);
    EXPECT_GE(m_writes.pieces, 100 - 3);
}

// Speeds alike: the device's advertisement decides, the zero-out.
TEST_F(ZeroingChoiceTest, ATieGoesToTheAdvertisedZeroOut) {
    m_zeroOut.takes = {milliseconds(50), milliseconds(30)};
    m_writes.takes = {milliseconds(25)};
    EXPECT_TRUE(zero(true, 100));
    EXPECT_GE(m_zeroOut.pieces, 100 - 3);
}

TEST_F(ZeroingChoiceTest, AZeroOutTheDeviceRefusesHandsEverythingToWrites) {
    m_zeroOut.refuses = true;
    m_writes.takes = {milliseconds(40)};
    EXPECT_FALSE(zero(true, 10));
    EXPECT_EQ(m_writes.bytes, 10 * kPiece);
}

}  // namespace
}  // namespace calvora::storage::format
