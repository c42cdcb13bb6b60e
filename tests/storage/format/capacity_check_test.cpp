// The check for bad and fake capacity on its own: what a block read back tells, what the
// findings of a whole volume say about it, and both passes on an image file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "storage/format/capacity_check.h"

namespace calvora::storage::format {
namespace {
namespace fs = std::filesystem;

// Short for the size of one check block, so offsets in the cases below read as block counts.
constexpr std::uint64_t kBlock = kCheckBlockBytes;
// Any fixed value works here; cases that need another run's pattern use kSeed + 1 or kSeed ^ 1 so
// the header and body differ from this run's.
constexpr std::uint64_t kSeed = 0x1234567887654321ull;

using Block = std::array<unsigned char, kCheckBlockBytes>;

// The exact block fillCheckBlock writes at this offset for this seed, returned by value so each
// case can hold or alter its own copy.
Block patternOf(std::uint64_t offset, std::uint64_t seed = kSeed) {
    Block block{};
    fillCheckBlock(offset, seed, block.data());
    return block;
}

// The second block is used for the header check because block 0 would name offset 0, which an
// all-zero block also shows. The header is read in host byte order: offset in bytes 0 to 7, seed
// in bytes 8 to 15.
TEST(CapacityCheckPattern, EachBlockNamesItsOffsetAndTheRunsSeedAndDiffersFromEveryOther) {
    const Block first = patternOf(0);
    const Block second = patternOf(kBlock);
    std::uint64_t named = 0;
    std::uint64_t seed = 0;
    std::memcpy(&named, second.data(), 8);
    std::memcpy(&seed, second.data() + 8, 8);
    EXPECT_EQ(named, kBlock);
    EXPECT_EQ(seed, kSeed);
    // Beyond the header too: a stick that kept only the first bytes of a block is caught.
    EXPECT_NE(std::memcmp(first.data() + 16, second.data() + 16, kBlock - 16), 0);
    // A different seed changes the body as well as the header, so leftover blocks from an earlier
    // run differ past byte 16 too.
    EXPECT_NE(std::memcmp(patternOf(0, kSeed + 1).data() + 16, first.data() + 16, kBlock - 16), 0);
    EXPECT_EQ(patternOf(5 * kBlock), patternOf(5 * kBlock)) << "the pattern is reproducible";
}

// One read-back case: where the block was read, the bytes that came back, how many of them count,
// the expected reading, and the named offset, which is checked only for a Mirrored reading.
struct ReadBack {
    const char* name;
    std::uint64_t offset;
    Block data;
    std::size_t length;
    BlockReading reading;
    std::uint64_t namedOffset;
};

// Lets gtest print the case by its name rather than dumping the whole block.
void PrintTo(const ReadBack& readBack, std::ostream* out) {
    *out << readBack.name;
}

// Flips the lowest bit of one byte; the block is taken by value so the caller's pattern stays
// intact.
Block withByteChanged(Block block, std::size_t at) {
    block[at] ^= 0x01;
    return block;
}

class BlockReadBack : public ::testing::TestWithParam<ReadBack> {};

TEST_P(BlockReadBack, IsJudged) {
    const ReadBack& c = GetParam();
    const std::uint64_t volumeBytes = 64 * kBlock;
    // The volume is 64 blocks, so a header naming offset 64 * kBlock or more lies outside it and
    // cannot count as a mirror.
    BlockVerdict verdict = judgeCheckBlock(c.offset, kSeed, c.data.data(), c.length, volumeBytes);
    EXPECT_EQ(verdict.reading, c.reading);
    if (c.reading == BlockReading::Mirrored) {
        EXPECT_EQ(verdict.namedOffset, c.namedOffset);
    }
}

// A block is Mirrored only when the whole of it is another in-volume block's pattern for this
// seed; a broken body, a wrong seed, an out-of-volume offset or zeros are all Bad. The short tail
// is judged on its 512 bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockReadBack,
    ::testing::Values(
        ReadBack{"AsWritten", 3 * kBlock, patternOf(3 * kBlock), kBlock, BlockReading::Good, 0},
        ReadBack{"AnotherBlocksPattern", 40 * kBlock, patternOf(16 * kBlock), kBlock,
                 BlockReading::Mirrored, 16 * kBlock},
        ReadBack{"OneByteOffInTheBody", 3 * kBlock, withByteChanged(patternOf(3 * kBlock), 900),
                 kBlock, BlockReading::Bad, 0},
        ReadBack{"AnotherBlocksHeaderOverABrokenBody", 40 * kBlock,
                 withByteChanged(patternOf(16 * kBlock), 4000), kBlock, BlockReading::Bad, 0},
        ReadBack{"AnEarlierRunsPattern", 3 * kBlock, patternOf(3 * kBlock, kSeed ^ 1), kBlock,
                 BlockReading::Bad, 0},
        ReadBack{"AnOffsetBeyondTheVolume", 3 * kBlock, patternOf(64 * kBlock), kBlock,
                 BlockReading::Bad, 0},
        ReadBack{"Zeros", 3 * kBlock, Block{}, kBlock, BlockReading::Bad, 0},
        ReadBack{"TheVolumesShortTail", 63 * kBlock, patternOf(63 * kBlock), 512,
                 BlockReading::Good, 0}),
    [](const ::testing::TestParamInfo<ReadBack>& info) { return info.param.name; });

// Findings of a volume of `blocks` blocks, each read back as the function says.
CheckFindings findingsOf(std::uint64_t blocks,
                         const std::function<BlockVerdict(std::uint64_t block)>& reading) {
    // Sized to exactly `blocks` blocks, so every block is added once, in order.
    CheckFindings findings(blocks * kBlock);
    for (std::uint64_t block = 0; block < blocks; ++block) {
        findings.add(block * kBlock, reading(block));
    }
    return findings;
}

// A stick that holds `real` blocks and claims `claimed`: a write lands at its block modulo
// `real`, so each place holds the last block written there.
BlockVerdict wrappingStick(std::uint64_t block, std::uint64_t real, std::uint64_t claimed) {
    // Steps up from block % real to the last block that lands on the same place. With real 24 and
    // claimed 64, block 5 goes 5, 29, 53 and stops because 77 >= 64, so block 5 reads back block
    // 53's pattern. Block 53 stops at itself and is Good.
    std::uint64_t last = block % real;
    while (last + real < claimed) {
        last += real;
    }
    return last == block ? BlockVerdict{BlockReading::Good, 0}
                         : BlockVerdict{BlockReading::Mirrored, last * kBlock};
}

TEST(CapacityCheckFindings, AWrappingStickShowsWhatItReallyHolds) {
    struct Case {
        std::uint64_t real;
        std::uint64_t claimed;
    };
    // Covers a real size that divides the claimed one (32) and sizes that do not (24, 10, 48).
    // With 48 of 64, blocks 48 to 63 overwrite 0 to 15, and 16 to 63 stay Good.
    for (const Case c : {Case{24, 64}, Case{32, 64}, Case{10, 64}, Case{48, 64}}) {
        CheckFindings findings = findingsOf(c.claimed, [&](std::uint64_t block) {
            return wrappingStick(block, c.real, c.claimed);
        });
        EXPECT_EQ(findings.realCapacity(), c.real * kBlock) << c.real << " of " << c.claimed;
        EXPECT_EQ(findings.badBlocks(), c.claimed - c.real);
        EXPECT_EQ(findings.mirroredBlocks(), c.claimed - c.real);
        // The first places hold later blocks' patterns, so block 0 is always the first bad one on
        // a wrapping stick.
        EXPECT_EQ(findings.firstBadOffset(), 0u);
    }
}

TEST(CapacityCheckFindings, BadBlocksInsideTheDriveAreCountedButLeaveItsCapacity) {
    CheckFindings findings = findingsOf(64, [](std::uint64_t block) {
        // A default BlockVerdict counts as a bad, not mirrored, block here.
        return block >= 20 && block < 28 ? BlockVerdict{} : BlockVerdict{BlockReading::Good, 0};
    });
    EXPECT_FALSE(findings.allGood());
    EXPECT_EQ(findings.badBlocks(), 8u);
    EXPECT_EQ(findings.firstBadOffset(), 20 * kBlock);
    EXPECT_EQ(findings.mirroredBlocks(), 0u);
    // The bad blocks sit in the middle with good ones after them, so no smaller real capacity is
    // claimed.
    EXPECT_EQ(findings.realCapacity(), std::nullopt);
}

TEST(CapacityCheckFindings, ADriveThatLosesEverythingAfterSomePointEndsThere) {
    CheckFindings findings = findingsOf(64, [](std::uint64_t block) {
        return block < 40 ? BlockVerdict{BlockReading::Good, 0} : BlockVerdict{};
    });
    // Everything from block 40 on is bad, so the capacity ends at the last good block.
    EXPECT_EQ(findings.realCapacity(), 40 * kBlock);
    EXPECT_EQ(findings.badBlocks(), 24u);
}

TEST(CapacityCheckFindings, AGoodDriveSaysSoInItsReport) {
    CheckFindings findings = findingsOf(64, [](std::uint64_t) {
        return BlockVerdict{BlockReading::Good, 0};
    });
    EXPECT_TRUE(findings.allGood());
    const std::vector<std::string> lines = checkFindingLines(findings);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no bad blocks"), std::string::npos) << lines[0];
}

class CapacityCheckOnAnImage : public ::testing::Test {
protected:
    // The pid in the name keeps concurrent test processes from sharing an image. The 'o' fill
    // tells old content apart from any pattern, which the stop test relies on.
    void SetUp() override {
        m_path =
            (fs::temp_directory_path() / ("calvora-check-" + std::to_string(::getpid()) + ".img"))
                .string();
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(ftruncate(m_fd, static_cast<off_t>(kBytes)), 0);
        const std::string old(kBytes, 'o');
        ASSERT_EQ(pwrite(m_fd, old.data(), old.size(), 0), static_cast<ssize_t>(old.size()));
    }
    void TearDown() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        std::filesystem::remove(m_path);
    }
    std::string content() const {
        std::string data(kBytes, '\0');
        EXPECT_EQ(pread(m_fd, data.data(), data.size(), 0), static_cast<ssize_t>(kBytes));
        return data;
    }

    // Not a multiple of the block: the tail is checked too.
    static constexpr std::uint64_t kBytes = 3 * 1024 * 1024 + 512;
    std::string m_path;
    int m_fd = -1;
};

TEST_F(CapacityCheckOnAnImage, BothPassesFindEveryBlockAsWritten) {
    std::vector<std::int32_t> percents;
    const CheckProgress record = [&](std::int32_t percent) {
        percents.push_back(percent);
        return true;
    };
    CheckPassResult written = writeCheckPattern(m_fd, kBytes, kSeed, record);
    ASSERT_EQ(written.outcome, CheckOutcome::Done) << written.error;
    EXPECT_EQ(written.bytesDone, kBytes);
    // Only the 16-byte header is compared: it is enough to show the short tail was written at its
    // own offset with this seed.
    EXPECT_EQ(content().substr(kBytes - 512, 16),
              std::string(reinterpret_cast<const char*>(patternOf(kBytes - 512).data()), 16))
        << "the tail holds its pattern";

    CheckFindings findings(kBytes);
    CheckPassResult read = readCheckPattern(m_fd, kBytes, kSeed, findings, record);
    ASSERT_EQ(read.outcome, CheckOutcome::Done) << read.error;
    EXPECT_TRUE(findings.allGood());
    // Rounded up, so the 512-byte tail counts as a block of its own.
    EXPECT_EQ(findings.blocks(), (kBytes + kBlock - 1) / kBlock);
    ASSERT_FALSE(percents.empty());
    // The first report comes before any work, at 0 percent; the stop at the first report depends
    // on this.
    EXPECT_EQ(percents.front(), 0);

    // Bytes changed between the passes are found where they are.
    const std::string changed(2 * kBlock, 'x');
    // Two whole blocks at 100 * kBlock, inside the image, overwritten with bytes that match no
    // pattern.
    ASSERT_EQ(pwrite(m_fd, changed.data(), changed.size(), 100 * kBlock),
              static_cast<ssize_t>(changed.size()));
    CheckFindings again(kBytes);
    ASSERT_EQ(readCheckPattern(m_fd, kBytes, kSeed, again, record).outcome, CheckOutcome::Done);
    EXPECT_EQ(again.badBlocks(), 2u);
    EXPECT_EQ(again.firstBadOffset(), 100 * kBlock);
}

TEST_F(CapacityCheckOnAnImage, AStopAtTheFirstReportWritesNothing) {
    const std::string before = content();
    // Refusing the very first report must end the pass before any byte is written.
    CheckPassResult written =
        writeCheckPattern(m_fd, kBytes, kSeed, [](std::int32_t) { return false; });
    EXPECT_EQ(written.outcome, CheckOutcome::Stopped);
    EXPECT_EQ(written.bytesDone, 0u);
    EXPECT_EQ(content(), before);
}

TEST_F(CapacityCheckOnAnImage, AStopLaterEndsThePassWhereItIs) {
    int calls = 0;
    CheckPassResult written =
        writeCheckPattern(m_fd, kBytes, kSeed, [&](std::int32_t) { return ++calls < 2; });
    EXPECT_EQ(written.outcome, CheckOutcome::Stopped);
    EXPECT_GT(written.bytesDone, 0u);
    EXPECT_LT(written.bytesDone, kBytes);
    EXPECT_EQ(content().substr(written.bytesDone, 16), std::string(16, 'o'))
        << "nothing after the stop";
}

}  // namespace
}  // namespace calvora::storage::format
