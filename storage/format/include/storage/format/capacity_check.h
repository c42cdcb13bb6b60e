#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The check for bad and fake capacity a full format can make before its zeros: a pattern that
// differs for every 4 KiB block and names its own position is written over the whole volume,
// then read back. A block that reads back another block's pattern shows a stick whose later
// blocks land on earlier ones (a forged capacity); any other difference is a bad block.
namespace calvora::storage::format {

inline constexpr std::uint64_t kCheckBlockBytes = 4096;

// The pattern of the block at offset for this run's seed: its offset and the seed in the first
// 16 bytes, the rest from a cheap generator seeded by both. length may be less than a block
// (the volume's tail).
void fillCheckBlock(std::uint64_t offset, std::uint64_t seed, unsigned char* block,
                    std::size_t length = kCheckBlockBytes);

enum class BlockReading {
    Good,      // what was written there
    Mirrored,  // the pattern written at another offset (namedOffset)
    Bad,       // anything else, or nothing could be read
};

struct BlockVerdict {
    BlockReading reading = BlockReading::Bad;
    std::uint64_t namedOffset = 0;  // when Mirrored
};

// What the bytes read back at offset (length of them) tell, on a volume of volumeBytes.
BlockVerdict judgeCheckBlock(std::uint64_t offset, std::uint64_t seed, const unsigned char* data,
                             std::size_t length, std::uint64_t volumeBytes);

// What the read-back found, block by block.
class CheckFindings {
public:
    explicit CheckFindings(std::uint64_t volumeBytes = 0) : m_volumeBytes(volumeBytes) {}

    void add(std::uint64_t offset, const BlockVerdict& verdict);

    std::uint64_t volumeBytes() const { return m_volumeBytes; }
    std::uint64_t blocks() const { return m_blocks; }
    // Blocks that did not read back what was written there, mirrored ones included.
    std::uint64_t badBlocks() const { return m_badBlocks; }
    std::uint64_t mirroredBlocks() const { return m_mirroredBlocks; }
    std::optional<std::uint64_t> firstBadOffset() const { return m_firstBad; }
    // What the drive really holds, where the read-back shows it: the distance at which blocks
    // mirror each other, or the start of a bad stretch that runs to the end. None for a
    // drive that holds its whole size (bad blocks in between or not).
    std::optional<std::uint64_t> realCapacity() const;
    bool allGood() const { return m_badBlocks == 0; }
    // These findings, of a check that covered only the start of a volume of volumeBytes whose
    // rest the stick does not hold, as the findings of the whole volume: every block of the
    // rest is a bad one (one that lands on another, where tailWraps).
    CheckFindings ofVolume(std::uint64_t volumeBytes, bool tailWraps) const;

private:
    std::uint64_t m_volumeBytes;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_badBlocks = 0;
    std::uint64_t m_mirroredBlocks = 0;
    std::optional<std::uint64_t> m_firstBad;
    std::optional<std::uint64_t> m_smallestMirrorDistance;
    // The end of the last block that read back well.
    std::uint64_t m_goodEnd = 0;
    // Where the checked part ended, when the stick holds nothing of the volume past it.
    std::optional<std::uint64_t> m_heldEnd;
};

enum class CheckOutcome { Done, Stopped, Failed };

struct CheckPassResult {
    CheckOutcome outcome = CheckOutcome::Done;
    std::string error;  // when Failed
    // How far the pass got: 0 when it stopped or failed before its first write or read.
    std::uint64_t bytesDone = 0;
    // A write or read was issued to the drive, whether or not any of it got through: a write
    // that fails may still have reached part of the medium.
    bool issuedAny = false;
    double seconds = 0;
};

// Receives the percentage of the pass done; false stops the pass at once.
using CheckProgress = std::function<bool(std::int32_t percent)>;

// Writes the pattern over bytes [0, size) of the open volume. Reports 0 first, before anything
// is written, and then after every piece of work (each sized to take about 50 ms). A block
// that cannot be written is left to the read-back, which finds it bad; the pass fails only
// when the drive has gone. Flushes the drive's cache at the end, so the read-back asks the
// medium. fd is open for writing; a block device's with O_DIRECT.
CheckPassResult writeCheckPattern(int fd, std::uint64_t size, std::uint64_t seed,
                                  const CheckProgress& progress);

// Reads bytes [0, size) back and judges every block into findings. An image file's cached
// pages are dropped first; a block device's fd is open with O_DIRECT, so no cache answers.
CheckPassResult readCheckPattern(int fd, std::uint64_t size, std::uint64_t seed,
                                 CheckFindings& findings, const CheckProgress& progress);

// A fresh seed for a run: never the same twice, so a stick's old pattern does not pass.
std::uint64_t newCheckSeed();

// The report's lines for the findings; sizes in MiB or GiB, offsets also in bytes.
std::vector<std::string> checkFindingLines(const CheckFindings& findings);

}  // namespace calvora::storage::format

namespace calvora::storage::format {

// The share of a full format's progress a check takes: the pattern's write pass, then its
// read pass. No zeros follow them: the pattern has overwritten every byte already.
inline constexpr std::int32_t kCheckWriteEndPercent = 50;
inline constexpr std::int32_t kCheckReadEndPercent = 100;

// How the check speaks to the format run: the run's percentage (false stops), report lines.
struct CheckReporting {
    std::function<bool(std::int32_t percent)> progress;
    std::function<void(const std::string& line)> text;
};

struct CapacityCheckResult {
    CheckOutcome outcome = CheckOutcome::Done;
    std::string error;           // when Failed
    bool wroteAnything = false;  // a write was issued; false: the drive is as it was
    std::int32_t reachedPercent = 0;
    CheckFindings findings;  // when Done
};

// What a check covers: bytes [0, size) of a volume of volumeBytes (more when a probe found
// that the stick holds no more of it than size; tailWraps: its rest lands on other blocks).
struct CheckedPart {
    std::uint64_t size = 0;
    std::uint64_t volumeBytes = 0;
    bool tailWraps = false;
};

// Both passes of the check over the part of the open volume, with their report lines: what is
// done, how long each pass took, and what the read-back found (of the whole volume).
CapacityCheckResult runCapacityCheck(int fd, const CheckedPart& part, const std::string& what,
                                     const CheckReporting& reporting);

}  // namespace calvora::storage::format
