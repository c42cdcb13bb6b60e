#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace calvora::storage::format {

// A piece of work on [offset, offset + length): the bytes it zeroed, or -1 with errno set.
using ZeroPiece = std::function<std::int64_t(std::uint64_t offset, std::uint64_t length)>;
// A monotonic clock's reading.
using ZeroClock = std::function<std::chrono::steady_clock::time_point()>;

// Whether the block device whose sysfs folder is deviceFolder (<sys>/dev/block/<major>:<minor>)
// says it zeroes ranges itself: write-zeroes (queue/write_zeroes_max_bytes above 0) or zeroed
// discards (queue/discard_zeroes_data). A partition has no queue of its own: its disk's counts.
bool deviceAdvertisesZeroing(const std::filesystem::path& deviceFolder);

// Chooses between the kernel's zero-out and plain writes for a device, piece by piece. What the
// device advertises decides: without write-zeroes the kernel's zero-out writes zero pages itself,
// no faster than ours, so writes do everything. With it the zero-out does the work, unless over
// several trial pieces of each, taken in turn, the writes' best was clearly faster than the
// zero-out's best (a loop device over a file whose file system cannot zero ranges falls back to
// zero pages). Only each method's best piece counts, so pieces slowed by load elsewhere cannot
// flip the choice. A zero-out the device
// refuses hands everything to the writes.
class ZeroingChoice {
public:
    ZeroingChoice(bool advertised, ZeroPiece zeroOut, ZeroPiece writes, ZeroClock now);

    std::int64_t operator()(std::uint64_t offset, std::uint64_t length);
    bool choseZeroOut() const { return m_stage == Stage::ZeroOut; }

private:
    enum class Stage { TrialZeroOut, TrialWrites, ZeroOut, Writes };

    std::int64_t timed(const ZeroPiece& piece, std::uint64_t offset, std::uint64_t length,
                       double& bestSpeed);
    std::int64_t zeroOutOrWrites(std::uint64_t offset, std::uint64_t length);
    void decide();

    ZeroPiece m_zeroOut;
    ZeroPiece m_writes;
    ZeroClock m_now;
    Stage m_stage;
    int m_trials = 0;
    double m_bestZeroOutSpeed = 0.0;
    double m_bestWriteSpeed = 0.0;
};

}  // namespace calvora::storage::format
