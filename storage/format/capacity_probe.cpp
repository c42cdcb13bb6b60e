#include "storage/format/capacity_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "storage/format/run_report.h"

namespace calvora::storage::format {
namespace {

using Clock = std::chrono::steady_clock;

// One block as O_DIRECT wants it: aligned to the largest logical block a stick has.
struct alignas(kCheckBlockBytes) Block {
    unsigned char bytes[kCheckBlockBytes];
};

bool transferBlock(bool write, int fd, Block& block, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < kCheckBlockBytes) {
        const auto at = static_cast<off_t>(offset + done);
        const ssize_t n = write ? pwrite(fd, block.bytes + done, kCheckBlockBytes - done, at)
                                : pread(fd, block.bytes + done, kCheckBlockBytes - done, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool driveGone(int error, int fd) {
    return error == ENODEV || error == ENXIO || error == ENOMEDIUM || deviceHasGone(fd);
}

struct Written {
    std::uint64_t offset = 0;
    std::unique_ptr<Block> old;  // null: the old content could not be read
};

class Probe {
public:
    Probe(int fd, std::uint64_t claimed, bool keepData, const CheckProgress& progress)
        : m_fd(fd), m_keepData(keepData), m_progress(progress), m_seed(newCheckSeed()) {
        m_result.claimedBytes = claimed;
        struct stat status {};
        m_imageFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    }

    ProbeResult run();

private:
    // The tag written at offset, after saving what was there; false when the probe must end.
    bool write(std::uint64_t offset);
    BlockVerdict read(std::uint64_t offset);
    // The writes so far reach the medium, and no cache of ours answers the reads that follow.
    void flush();
    bool stillWanted();
    void putBack();
    // Reads back each of the given positions into m_kept; the smallest distance between a
    // position and the one whose tag it holds.
    void readRound(const std::vector<std::uint64_t>& offsets,
                   std::optional<std::uint64_t>& smallestDistance);
    // The first of the positions probed that lost their tag with every one after them.
    std::optional<std::uint64_t> lostTail() const;
    // Bisection between a position that kept its tag and one that lost it, to the block: the
    // first lost one.
    std::optional<std::uint64_t> firstLost(std::uint64_t good, std::uint64_t lost);

    int m_fd;
    bool m_keepData;
    const CheckProgress& m_progress;
    std::uint64_t m_seed;
    bool m_imageFile = false;
    bool m_stopped = false;
    std::uint64_t m_planned = 1;
    ProbeResult m_result;
    std::vector<Written> m_written;
    // Whether each position read back last kept its tag.
    std::map<std::uint64_t, bool> m_kept;
    // Positions that read back another position's tag: where the stick wraps, not bad blocks.
    std::set<std::uint64_t> m_mirrored;
    Block m_block{};
};

bool Probe::stillWanted() {
    const auto percent = static_cast<std::int32_t>(
        std::min<std::uint64_t>(99, (m_result.blocksWritten + m_result.blocksRead) * 100 /
                                        std::max<std::uint64_t>(1, m_planned)));
    if (!m_stopped && !m_progress(percent)) {
        m_stopped = true;
    }
    return !m_stopped;
}

bool Probe::write(std::uint64_t offset) {
    if (!stillWanted()) {
        m_result.outcome = CheckOutcome::Stopped;
        return false;
    }
    Written written{offset, nullptr};
    if (m_keepData) {
        auto old = std::make_unique<Block>();
        if (transferBlock(false, m_fd, *old, offset)) {
            written.old = std::move(old);
        } else if (driveGone(errno, m_fd)) {
            m_result.outcome = CheckOutcome::Failed;
            m_result.error = "The drive has gone: reading at byte " + std::to_string(offset) +
                             " failed: " + std::strerror(errno);
            return false;
        }
    }
    fillCheckBlock(offset, m_seed, m_block.bytes);
    m_result.wroteAnything = true;
    m_written.push_back(std::move(written));
    ++m_result.blocksWritten;
    // A block that cannot be written is left to the read-back, which finds it lost.
    if (!transferBlock(true, m_fd, m_block, offset) && driveGone(errno, m_fd)) {
        m_result.outcome = CheckOutcome::Failed;
        m_result.error = "The drive has gone: writing at byte " + std::to_string(offset) +
                         " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

BlockVerdict Probe::read(std::uint64_t offset) {
    ++m_result.blocksRead;
    if (!transferBlock(false, m_fd, m_block, offset)) {
        return {};
    }
    return judgeCheckBlock(offset, m_seed, m_block.bytes, kCheckBlockBytes, m_result.claimedBytes);
}

void Probe::flush() {
    // The stick's own cache must not answer: its flush, then O_DIRECT reads. An image file is
    // read through the page cache, so its pages go too.
    fdatasync(m_fd);
    if (m_imageFile) {
        posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
    }
}

void Probe::readRound(const std::vector<std::uint64_t>& offsets,
                      std::optional<std::uint64_t>& smallestDistance) {
    flush();
    for (std::uint64_t offset : offsets) {
        const BlockVerdict verdict = read(offset);
        if (verdict.reading == BlockReading::Mirrored) {
            const std::uint64_t distance = verdict.namedOffset > offset
                                               ? verdict.namedOffset - offset
                                               : offset - verdict.namedOffset;
            smallestDistance = std::min(smallestDistance.value_or(distance), distance);
            m_mirrored.insert(offset);
        }
        m_kept[offset] = verdict.reading == BlockReading::Good;
    }
}

std::optional<std::uint64_t> Probe::lostTail() const {
    std::optional<std::uint64_t> from;
    for (auto it = m_kept.rbegin(); it != m_kept.rend() && !it->second; ++it) {
        from = it->first;
    }
    return from;
}

std::optional<std::uint64_t> Probe::firstLost(std::uint64_t good, std::uint64_t lost) {
    while (lost - good > kCheckBlockBytes) {
        // Whole MiB while the span holds several, so the blocks stay on the grid's positions.
        const std::uint64_t step =
            lost - good > 2 * kProbeGridBytes ? kProbeGridBytes : kCheckBlockBytes;
        const std::uint64_t middle =
            good + std::max<std::uint64_t>(1, (lost - good) / step / 2) * step;
        if (!write(middle)) {
            return std::nullopt;
        }
        flush();
        (read(middle).reading == BlockReading::Good ? good : lost) = middle;
    }
    return lost;
}

void Probe::putBack() {
    if (!m_keepData || m_written.empty()) {
        return;
    }
    // Newest first: where two positions share a block, the oldest content is put back last.
    for (auto it = m_written.rbegin(); it != m_written.rend(); ++it) {
        if (it->old) {
            Block copy = *it->old;
            transferBlock(true, m_fd, copy, it->offset);
        }
    }
    flush();
    std::uint64_t notRestored = 0;
    for (const Written& written : m_written) {
        if (m_result.realCapacity && written.offset >= *m_result.realCapacity) {
            // Past what the stick holds: a wrapped position was put back where it lands, a lost
            // one holds nothing a reader could get back.
            continue;
        }
        if (!written.old) {
            ++notRestored;
            continue;
        }
        std::uint64_t savedSeed = 0;
        std::memcpy(&savedSeed, written.old->bytes + 8, 8);
        const bool readBack = transferBlock(false, m_fd, m_block, written.offset);
        std::uint64_t seedNow = 0;
        std::memcpy(&seedNow, m_block.bytes + 8, 8);
        // A position that shares its block with one written before it saved that one's tag;
        // it must now hold anything but a tag of this run.
        const bool asItWas =
            readBack && (savedSeed == m_seed ? seedNow != m_seed
                                             : std::memcmp(m_block.bytes, written.old->bytes,
                                                           kCheckBlockBytes) == 0);
        if (!asItWas) {
            ++notRestored;
        }
    }
    m_result.blocksNotRestored = notRestored;
    m_result.restored = notRestored == 0;
}

ProbeResult Probe::run() {
    const auto start = Clock::now();
    const std::uint64_t units = m_result.claimedBytes / kProbeGridBytes;
    const auto finish = [&] {
        putBack();
        m_result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return m_result;
    };
    if (units < 2) {
        // Too small to hold a grid: the full check is quick enough for it.
        return finish();
    }
    const auto run = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(units))));
    std::vector<std::uint64_t> near;
    for (std::uint64_t unit = 0; unit < std::min(run, units); ++unit) {
        near.push_back(unit * kProbeGridBytes);
    }
    std::vector<std::uint64_t> far;
    for (std::uint64_t unit = run; unit < units; unit += run) {
        far.push_back(unit * kProbeGridBytes);
    }
    if (far.empty() || far.back() != (units - 1) * kProbeGridBytes) {
        far.push_back((units - 1) * kProbeGridBytes);
    }
    // Each far round reads the near run again; bisection adds a block or two per halving.
    m_planned = 2 * (near.size() + far.size()) + near.size() * 8 + 4 * 20;

    for (std::uint64_t offset : near) {
        if (!write(offset)) {
            return finish();
        }
    }
    std::optional<std::uint64_t> distance;
    readRound(near, distance);
    for (std::size_t first = 0, size = 1; first < far.size() && !distance;
         first += size, size *= 2) {
        const std::size_t end = std::min(far.size(), first + size);
        std::vector<std::uint64_t> round(far.begin() + static_cast<std::ptrdiff_t>(first),
                                         far.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::uint64_t offset : round) {
            if (!write(offset)) {
                return finish();
            }
        }
        // The near run is where a wrapped far block lands.
        round.insert(round.begin(), near.begin(), near.end());
        readRound(round, distance);
    }

    if (distance) {
        m_result.realCapacity = std::min(*distance, m_result.claimedBytes);
        m_result.wraps = true;
    } else if (std::optional<std::uint64_t> lostFrom = lostTail()) {
        // Every position probed from lostFrom on lost its tag: the stick ends before it.
        std::uint64_t good = 0;
        for (const auto& [offset, kept] : m_kept) {
            if (kept && offset < *lostFrom) {
                good = offset;
            }
        }
        std::optional<std::uint64_t> end = m_kept.begin()->first == *lostFrom
                                               ? std::optional<std::uint64_t>(0)
                                               : firstLost(good, *lostFrom);
        if (!end) {
            return finish();
        }
        m_result.realCapacity = *end;
    }
    for (const auto& [offset, kept] : m_kept) {
        if (!kept && !m_mirrored.contains(offset) &&
            (!m_result.realCapacity || offset < *m_result.realCapacity)) {
            m_result.badSamples.push_back(offset);
        }
    }
    m_progress(100);
    return finish();
}

std::string bytesText(std::uint64_t bytes) {
    return reportSizeText(bytes) + " (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

ProbeResult probeCapacity(int fd, std::uint64_t claimed, bool keepData,
                          const CheckProgress& progress) {
    return Probe(fd, claimed, keepData, progress).run();
}

CheckFindings findingsOfProbe(const ProbeResult& result) {
    CheckFindings findings(result.claimedBytes);
    for (std::uint64_t offset : result.badSamples) {
        findings.add(offset, BlockVerdict{});
    }
    if (result.realCapacity) {
        // The findings name a real capacity by the distance at which blocks mirror each other.
        findings.add(*result.realCapacity, BlockVerdict{BlockReading::Mirrored, 0});
    }
    return findings;
}

std::vector<std::string> probeFindingLines(const ProbeResult& result, bool keepData) {
    std::vector<std::string> lines;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", result.seconds);
    lines.push_back("Probed " + std::to_string(result.blocksWritten) + " blocks of 4 KiB across " +
                    reportSizeText(result.claimedBytes) + " in " + seconds + ".");
    if (result.outcome == CheckOutcome::Done) {
        if (result.realCapacity) {
            lines.push_back("This stick holds " + reportSizeText(*result.realCapacity) +
                            " although it claims " + reportSizeText(result.claimedBytes) +
                            ": real capacity " + bytesText(*result.realCapacity) + ".");
        } else {
            lines.push_back("Every probed block read back as written: the stick holds all " +
                            reportSizeText(result.claimedBytes) + " it claims.");
        }
        if (!result.badSamples.empty()) {
            lines.push_back(std::to_string(result.badSamples.size()) +
                            " probed blocks read back wrong, the first at byte " +
                            bytesText(result.badSamples.front()) +
                            ": the stick has bad blocks (the full check finds them all).");
        }
    }
    if (!keepData) {
        return lines;
    }
    if (!result.wroteAnything) {
        lines.push_back("Nothing was written: the stick is as it was.");
    } else if (result.restored) {
        lines.push_back(
            "Every block the probe wrote was put back and read back: the stick "
            "holds what it held before.");
    } else {
        lines.push_back(std::to_string(result.blocksNotRestored) + " of the " +
                        std::to_string(result.blocksWritten) +
                        " blocks the probe wrote do not read back what they held before: the "
                        "stick's data there is lost.");
    }
    return lines;
}

}  // namespace calvora::storage::format
