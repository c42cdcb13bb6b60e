/*
 * Tests a drive for bad blocks and for claiming more than it holds. A seeded pattern is written
 * over the whole part, then read back. Every block carries its own offset and the seed in its
 * first 16 bytes. A block that reads back the block written for another offset is judged mirrored,
 * which means the drive wraps; any other mismatch is judged bad. PassLoop drives both passes in
 * pieces sized to the time they take, and asks the progress callback between pieces. CheckFindings
 * gathers the verdicts in ascending offset order and derives a real capacity from them.
 * runCapacityCheck chains the write pass, a flush, the read-back, the extension of the findings to
 * the whole volume, and the report lines; the read-back runs only when the write pass finished.
 */
#include "storage/format/capacity_check.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "storage/format/partition_table_writer.h"
#include "storage/format/run_report.h"

namespace calvora::storage::format {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1024 * 1024;
// Each pass starts at this piece size, and halving never goes below it.
constexpr std::uint64_t kSmallestPiece = 256 * 1024;
// 16 MiB in flight at once is past what USB and SD media gain from.
constexpr std::uint64_t kLargestPiece = 16 * kMiB;
// Each piece should take about this long, so the caller hears from us at least every 100 ms
// even on a slow stick.
constexpr auto kPieceTarget = std::chrono::milliseconds(50);
// A drive that has gone answers every block with one of these, or with EIO and no size left;
// nothing is left to check, and its blocks are not bad ones.
bool driveHasGone(int error, int fd) {
    // errno is set back to error, so callers that report errno after this test still name the
    // original failure.
    const bool gone = deviceHasGone(fd, error);
    errno = error;
    return gone;
}

// Two 64-bit words: the block's own offset, then the seed.
constexpr std::size_t kHeaderBytes = 16;

// Each xor-shift step, and each multiplication by an odd constant, can be undone, so distinct
// inputs always give distinct outputs.
std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Memory from posix_memalign must be released with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Aligned to the check block size, as direct I/O needs. Returns null on failure, which the passes
// turn into a Failed result.
AlignedBuffer alignedBuffer(std::size_t bytes) {
    void* memory = nullptr;
    if (posix_memalign(&memory, kCheckBlockBytes, bytes) != 0) {
        return nullptr;
    }
    return AlignedBuffer(static_cast<unsigned char*>(memory));
}

std::string offsetText(std::uint64_t offset) {
    return std::to_string(offset) + " (" + reportSizeText(offset) + ")";
}

// Walks [0, size) in pieces sized toward the target time, reporting after each. A piece does
// its work on [offset, offset + length) and may call stillWanted() during slow work; it
// returns false when the pass cannot go on (error set).
class PassLoop {
public:
    using Piece = std::function<bool(std::uint64_t offset, std::uint64_t length)>;

    // Keeps progress by reference: the callback must outlive the loop.
    PassLoop(std::uint64_t size, const CheckProgress& progress)
        : m_size(size), m_progress(progress) {}

    // Progress is asked at 0 before any I/O, so a caller that declines at once gets Stopped with
    // issuedAny still false.
    CheckPassResult run(const Piece& piece) {
        const auto start = Clock::now();
        if (!m_progress(0)) {
            m_result.outcome = CheckOutcome::Stopped;
            return m_result;
        }
        // A piece that took under 25 ms doubles, up to 16 MiB; one over 75 ms halves. For example,
        // a 256 KiB piece done in 20 ms makes the next one 512 KiB.
        std::uint64_t length = kSmallestPiece;
        while (m_result.bytesDone < m_size) {
            // The last piece is clipped to what remains of the size.
            const std::uint64_t want = std::min(length, m_size - m_result.bytesDone);
            const auto pieceStart = Clock::now();
            m_lastAsked = pieceStart;
            m_result.issuedAny = true;
            if (!piece(m_result.bytesDone, want)) {
                // A piece that ended because stillWanted was declined is Stopped. Any other false
                // is Failed, with the error the piece set through fail().
                m_result.outcome = m_stopped ? CheckOutcome::Stopped : CheckOutcome::Failed;
                return finish(start);
            }
            m_result.bytesDone += want;
            const auto took = Clock::now() - pieceStart;
            if (took < kPieceTarget / 2 && length < kLargestPiece) {
                length *= 2;
            } else if (took > kPieceTarget * 3 / 2 && length > kSmallestPiece) {
                length /= 2;
            }
            // Progress is not asked after the final piece.
            if (m_result.bytesDone < m_size && !m_progress(percentDone())) {
                m_result.outcome = CheckOutcome::Stopped;
                return finish(start);
            }
        }
        return finish(start);
    }

    // For a piece's slow work: asks the caller again once 50 ms have passed since it last
    // did; false when the caller wants the pass stopped.
    bool stillWanted() {
        // Asks the caller at most once per 50 ms, so per-block fallbacks do not call it for every
        // block.
        if (Clock::now() - m_lastAsked < kPieceTarget) {
            return true;
        }
        m_lastAsked = Clock::now();
        if (!m_progress(percentDone())) {
            m_stopped = true;
        }
        return !m_stopped;
    }

    void fail(std::string error) { m_result.error = std::move(error); }

private:
    std::int32_t percentDone() const {
        // A zero-size pass counts as fully done.
        return m_size == 0 ? 100 : static_cast<std::int32_t>(m_result.bytesDone * 100 / m_size);
    }
    CheckPassResult finish(Clock::time_point start) {
        m_result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return m_result;
    }

    std::uint64_t m_size;
    const CheckProgress& m_progress;
    CheckPassResult m_result;
    bool m_stopped = false;
    Clock::time_point m_lastAsked;
};

// pwrite or pread of the whole range, going on after short transfers; false with errno set.
template <typename Transfer>
bool transferAll(Transfer transfer, unsigned char* data, std::uint64_t length,
                 std::uint64_t offset) {
    // Interrupted calls are retried. A zero-byte transfer becomes EIO, so reaching the end of the
    // device fails instead of looping.
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = transfer(data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::string errorText(const std::string& what, std::uint64_t offset, int error) {
    return what + " at byte " + std::to_string(offset) + ": " + std::strerror(error);
}

}  // namespace

// The content depends only on offset and seed, so the read pass can rebuild the expected block and
// tell which offset a stray block came from. A shorter length copies a prefix, for a tail shorter
// than a block.
void fillCheckBlock(std::uint64_t offset, std::uint64_t seed, unsigned char* block,
                    std::size_t length) {
    std::uint64_t words[kCheckBlockBytes / 8];
    words[0] = offset;
    words[1] = seed;
    std::uint64_t state = mix64(offset + seed);
    for (std::size_t i = 2; i < kCheckBlockBytes / 8; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        words[i] = mix64(state);
    }
    std::memcpy(block, words, std::min(length, static_cast<std::size_t>(kCheckBlockBytes)));
}

// Good when the block matches exactly. Otherwise it is mirrored only when its header names another
// block-aligned offset inside the volume, under this run's seed, and the whole content matches
// that offset's block. For example, on a stick holding 8 GiB, offset 4096 may read back the block
// named 8 GiB + 4096, a distance of 8 GiB.
BlockVerdict judgeCheckBlock(std::uint64_t offset, std::uint64_t seed, const unsigned char* data,
                             std::size_t length, std::uint64_t volumeBytes) {
    unsigned char expected[kCheckBlockBytes];
    length = std::min(length, static_cast<std::size_t>(kCheckBlockBytes));
    fillCheckBlock(offset, seed, expected, length);
    if (std::memcmp(expected, data, length) == 0) {
        return {BlockReading::Good, 0};
    }
    // Too short to carry a header: the default verdict, which add() counts as bad.
    if (length < kHeaderBytes) {
        return {};
    }
    std::uint64_t named = 0;
    std::uint64_t namedSeed = 0;
    std::memcpy(&named, data, 8);
    std::memcpy(&namedSeed, data + 8, 8);
    // A header naming its own offset belongs to a damaged block, not a mirrored one.
    if (namedSeed != seed || named == offset || named % kCheckBlockBytes != 0 ||
        named >= volumeBytes) {
        return {};
    }
    fillCheckBlock(named, seed, expected, length);
    if (std::memcmp(expected, data, length) != 0) {
        return {};
    }
    return {BlockReading::Mirrored, named};
}

// Blocks arrive in ascending order, so m_goodEnd ends as the end of the highest good block. Every
// verdict but Good is counted bad.
void CheckFindings::add(std::uint64_t offset, const BlockVerdict& verdict) {
    ++m_blocks;
    if (verdict.reading == BlockReading::Good) {
        m_goodEnd = std::min(offset + kCheckBlockBytes, m_volumeBytes);
        return;
    }
    ++m_badBlocks;
    if (!m_firstBad) {
        m_firstBad = offset;
    }
    if (verdict.reading == BlockReading::Mirrored) {
        ++m_mirroredBlocks;
        const std::uint64_t distance = verdict.namedOffset > offset ? verdict.namedOffset - offset
                                                                    : offset - verdict.namedOffset;
        m_smallestMirrorDistance = std::min(m_smallestMirrorDistance.value_or(distance), distance);
    }
}

// A mirror distance wins. Otherwise, a first bad block with no good block after it marks the end.
// m_heldEnd caps both. For example, bad from 30 GiB with nothing good after gives 30 GiB; bad
// blocks with good ones after them and no held end give no capacity.
std::optional<std::uint64_t> CheckFindings::realCapacity() const {
    std::optional<std::uint64_t> found = m_heldEnd;
    if (m_smallestMirrorDistance) {
        // Offsets that far apart land on the same place: that is all the drive holds.
        found = std::min(*m_smallestMirrorDistance, m_volumeBytes);
    } else if (m_firstBad && m_goodEnd <= *m_firstBad) {
        // Nothing after the first bad block read back well: the drive ends there.
        found = *m_firstBad;
    }
    return m_heldEnd && found ? std::min(*found, *m_heldEnd) : found;
}

// Extends findings of a checked part to a larger volume. Every 4 KiB block past the checked end
// counts as bad; for example, 8 GiB checked of 64 GiB adds 14680064 blocks. The first bad block is
// put at the checked end at the latest, and the held end caps the real capacity there.
CheckFindings CheckFindings::ofVolume(std::uint64_t volumeBytes, bool tailWraps) const {
    CheckFindings whole = *this;
    whole.m_volumeBytes = volumeBytes;
    if (volumeBytes <= m_volumeBytes) {
        return whole;
    }
    const std::uint64_t end = m_volumeBytes;
    const std::uint64_t tailBlocks = (volumeBytes - end + kCheckBlockBytes - 1) / kCheckBlockBytes;
    whole.m_blocks += tailBlocks;
    whole.m_badBlocks += tailBlocks;
    whole.m_firstBad = std::min(m_firstBad.value_or(end), end);
    if (tailWraps) {
        whole.m_mirroredBlocks += tailBlocks;
    }
    whole.m_heldEnd = end;
    return whole;
}

// The buffer holds the largest piece, so no piece outgrows it.
CheckPassResult writeCheckPattern(int fd, std::uint64_t size, std::uint64_t seed,
                                  const CheckProgress& progress) {
    PassLoop loop(size, progress);
    AlignedBuffer buffer = alignedBuffer(kLargestPiece);
    if (!buffer) {
        CheckPassResult result;
        result.outcome = CheckOutcome::Failed;
        result.error = "Out of memory for the test pattern";
        return result;
    }
    const auto write = [fd](unsigned char* data, std::uint64_t length, off_t at) {
        return pwrite(fd, data, length, at);
    };
    CheckPassResult result = loop.run([&](std::uint64_t offset, std::uint64_t length) {
        for (std::uint64_t at = 0; at < length; at += kCheckBlockBytes) {
            fillCheckBlock(offset + at, seed, buffer.get() + at,
                           static_cast<std::size_t>(std::min(kCheckBlockBytes, length - at)));
        }
        // A whole-piece write that fails is retried block by block. A block whose write fails
        // without the drive having gone is left for the read-back to judge.
        if (transferAll(write, buffer.get(), length, offset)) {
            return true;
        }
        // Block by block, so one bad spot does not hide the rest of the piece: a block that
        // cannot be written reads back bad.
        for (std::uint64_t at = 0; at < length; at += kCheckBlockBytes) {
            const std::uint64_t blockLength = std::min(kCheckBlockBytes, length - at);
            if (!transferAll(write, buffer.get() + at, blockLength, offset + at) &&
                driveHasGone(errno, fd)) {
                loop.fail(errorText("Writing the test pattern failed", offset + at, errno));
                return false;
            }
            if (!loop.stillWanted()) {
                return false;
            }
        }
        return true;
    });
    if (result.outcome == CheckOutcome::Done) {
        // The drive's own cache must not answer the read-back.
        fdatasync(fd);
    }
    return result;
}

// Blocks are judged against size as the volume, so a header naming an offset past the checked part
// makes the block bad, not mirrored.
CheckPassResult readCheckPattern(int fd, std::uint64_t size, std::uint64_t seed,
                                 CheckFindings& findings, const CheckProgress& progress) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // An image file is read through the page cache: drop what it holds of the pattern.
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    PassLoop loop(size, progress);
    AlignedBuffer buffer = alignedBuffer(kLargestPiece);
    if (!buffer) {
        CheckPassResult result;
        result.outcome = CheckOutcome::Failed;
        result.error = "Out of memory for the read-back";
        return result;
    }
    const auto read = [fd](unsigned char* data, std::uint64_t length, off_t at) {
        return pread(fd, data, length, at);
    };
    const auto judgeBlock = [&](std::uint64_t offset, const unsigned char* data,
                                std::uint64_t length) {
        findings.add(offset,
                     judgeCheckBlock(offset, seed, data, static_cast<std::size_t>(length), size));
    };
    return loop.run([&](std::uint64_t offset, std::uint64_t length) {
        if (transferAll(read, buffer.get(), length, offset)) {
            for (std::uint64_t at = 0; at < length; at += kCheckBlockBytes) {
                judgeBlock(offset + at, buffer.get() + at, std::min(kCheckBlockBytes, length - at));
            }
            return true;
        }
        for (std::uint64_t at = 0; at < length; at += kCheckBlockBytes) {
            const std::uint64_t blockLength = std::min(kCheckBlockBytes, length - at);
            if (transferAll(read, buffer.get() + at, blockLength, offset + at)) {
                judgeBlock(offset + at, buffer.get() + at, blockLength);
            } else if (driveHasGone(errno, fd)) {
                loop.fail(errorText("Reading the test pattern back failed", offset + at, errno));
                return false;
            } else {
                // A block that cannot be read, on a drive still present, counts as bad.
                findings.add(offset + at, BlockVerdict{});
            }
            if (!loop.stillWanted()) {
                return false;
            }
        }
        return true;
    });
}

// A new seed each run makes blocks left from an earlier run fail the comparison instead of reading
// back as good. The time and the pid stand in when getrandom falls short.
std::uint64_t newCheckSeed() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(getpid()) << 32);
    }
    return mix64(seed);
}

// One line when all is good. Otherwise, the bad block count and the first bad offset, the
// mirroring, the real capacity, and advice.
std::vector<std::string> checkFindingLines(const CheckFindings& findings) {
    std::vector<std::string> lines;
    if (findings.allGood()) {
        lines.push_back("Every one of the " + std::to_string(findings.blocks()) +
                        " blocks of 4 KiB read back as written: no bad blocks, and the drive "
                        "holds all " +
                        reportSizeText(findings.volumeBytes()) + " it claims.");
        return lines;
    }
    lines.push_back("Bad blocks: " + std::to_string(findings.badBlocks()) + " of " +
                    std::to_string(findings.blocks()) + " (" +
                    reportSizeText(findings.badBlocks() * kCheckBlockBytes) +
                    "); the first at byte " + offsetText(*findings.firstBadOffset()) + ".");
    if (findings.mirroredBlocks() > 0) {
        lines.push_back(std::to_string(findings.mirroredBlocks()) +
                        " of them read back what was written at another position: the drive "
                        "claims more than it holds.");
    }
    const std::optional<std::uint64_t> real = findings.realCapacity();
    if (real) {
        lines.push_back("Real capacity: " + reportSizeText(*real) + " (" + std::to_string(*real) +
                        " bytes) of the " + reportSizeText(findings.volumeBytes()) +
                        " the drive claims.");
    }
    // Only a partition that can be made is advised.
    if (real && *real >= kSmallestPartitionEnd) {
        lines.push_back("Files beyond the first " + reportSizeText(*real) +
                        " would be lost: make a partition that ends there and format the "
                        "partition (clvra-format --whole-device --partition-end " +
                        std::to_string(*real) + "), or do not use this drive for data.");
    } else {
        lines.push_back(
            "Do not trust this drive with data: its bad blocks lose what is "
            "written there.");
    }
    return lines;
}

}  // namespace calvora::storage::format

namespace calvora::storage::format {
namespace {

// "written in 12.3 s (85 MB/s)", without a rate where the time is too short to mean one.
std::string passTime(double seconds, std::uint64_t bytes) {
    // The rate is in decimal megabytes: 1000000000 bytes in 12.3 s gives "12.3 s (81 MB/s)".
    char text[80];
    if (seconds >= 0.1) {
        std::snprintf(text, sizeof text, "%.1f s (%.0f MB/s)", seconds,
                      static_cast<double>(bytes) / seconds / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

}  // namespace

// The findings start at the part's size and are widened to the volume only after a full read-back.
CapacityCheckResult runCapacityCheck(int fd, const CheckedPart& part, const std::string& what,
                                     const CheckReporting& reporting) {
    const std::uint64_t size = part.size;
    CapacityCheckResult result;
    result.findings = CheckFindings(size);
    const std::uint64_t seed = newCheckSeed();
    // Maps a pass's percent into the span [first, last] of the whole check. For example, for the
    // span 40 to 100, pass percent 50 reports 70. reachedPercent keeps the last value reported,
    // even when the caller stops.
    const auto passProgress = [&](std::int32_t first, std::int32_t last) {
        return [&reporting, &result, first, last](std::int32_t percent) {
            result.reachedPercent = first + percent * (last - first) / 100;
            return reporting.progress(result.reachedPercent);
        };
    };
    // The result returned keeps the findings gathered so far.
    const auto endedEarly = [&](const CheckPassResult& pass) {
        result.outcome = pass.outcome;
        result.error = pass.error;
        return result;
    };

    reporting.text("Checking for bad and fake capacity: writing a test pattern over all " +
                   reportSizeText(size) + " of " + what);
    CheckPassResult written =
        writeCheckPattern(fd, size, seed, passProgress(0, kCheckWriteEndPercent));
    // Set before the outcome test, so a stopped or failed write still tells the caller the drive
    // was written to.
    result.wroteAnything = written.issuedAny;
    if (written.outcome != CheckOutcome::Done) {
        return endedEarly(written);
    }
    reporting.text("Test pattern written in " + passTime(written.seconds, size) +
                   "; reading it back");
    CheckPassResult read = readCheckPattern(
        fd, size, seed, result.findings, passProgress(kCheckWriteEndPercent, kCheckReadEndPercent));
    if (read.outcome != CheckOutcome::Done) {
        return endedEarly(read);
    }
    reporting.text("Test pattern read back in " + passTime(read.seconds, size));
    // Blocks between the checked part and the whole volume are counted bad here, and as mirrored
    // when the tail wraps.
    result.findings = result.findings.ofVolume(part.volumeBytes, part.tailWraps);
    for (const std::string& line : checkFindingLines(result.findings)) {
        reporting.text(line);
    }
    return result;
}

}  // namespace calvora::storage::format
