/*
 * Chooses, piece by piece, between a device's zero-out command and plain writes for zeroing a
 * range. When sysfs advertises zeroing, zero-out and write pieces alternate as trials, each timed
 * with the injected clock and its best bytes per second kept. After three write trials decide()
 * settles on one method. A zero-out of 4 GiB/s or faster skips the trials at once. A zero-out that
 * fails switches to writes for the rest of the run.
 */
#include "storage/format/zeroing_choice.h"

#include <algorithm>
#include <fstream>

namespace calvora::storage::format {
namespace {

// Pieces of each method timed before the choice is made.
constexpr int kTrialPieces = 3;
// A zero-out this fast is the device's own, whatever load slowed it: no stick writes at 4 GiB/s,
// so no write trial is needed.
constexpr double kSurelyOffloaded = 4.0 * 1024 * 1024 * 1024;
// The writes take over only when their best piece beat the zero-out's best by this much.
constexpr double kClearlyFaster = 2.0;

std::uint64_t readNumber(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::uint64_t value = 0;
    stream >> value;
    // 0 when the attribute is missing or holds no number, so it counts as no support.
    return stream ? value : 0;
}

}  // namespace

bool deviceAdvertisesZeroing(const std::filesystem::path& deviceFolder) {
    if (deviceFolder.empty()) {
        return false;
    }
    std::filesystem::path queue = deviceFolder / "queue";
    std::error_code error;
    if (!std::filesystem::is_directory(queue, error)) {
        // A partition's sysfs folder has no queue of its own; it sits in the parent disk's folder,
        // as sda/sda1 to sda/queue.
        queue = deviceFolder / ".." / "queue";
    }
    return readNumber(queue / "write_zeroes_max_bytes") > 0 ||
           readNumber(queue / "discard_zeroes_data") > 0;
}

ZeroingChoice::ZeroingChoice(bool advertised, ZeroPiece zeroOut, ZeroPiece writes, ZeroClock now)
    : m_zeroOut(std::move(zeroOut)),
      m_writes(std::move(writes)),
      m_now(std::move(now)),
      m_stage(advertised ? Stage::TrialZeroOut : Stage::Writes) {}

std::int64_t ZeroingChoice::operator()(std::uint64_t offset, std::uint64_t length) {
    switch (m_stage) {
        case Stage::TrialZeroOut: {
            const std::int64_t done = timed(m_zeroOut, offset, length, m_bestZeroOutSpeed);
            // This piece falls back to writes, and every later piece stays with writes.
            if (done <= 0) {
                m_stage = Stage::Writes;
                return m_writes(offset, length);
            }
            // 64 MiB zeroed in 10 ms is 6.4 GiB/s, which goes straight to ZeroOut.
            m_stage = m_bestZeroOutSpeed >= kSurelyOffloaded ? Stage::ZeroOut : Stage::TrialWrites;
            return done;
        }
        case Stage::TrialWrites: {
            const std::int64_t done = timed(m_writes, offset, length, m_bestWriteSpeed);
            ++m_trials;
            m_stage = Stage::TrialZeroOut;
            // Trials alternate, zero-out then writes; the count rises once per write trial.
            if (m_trials >= kTrialPieces) {
                decide();
            }
            return done;
        }
        case Stage::ZeroOut:
            return zeroOutOrWrites(offset, length);
        case Stage::Writes:
            return m_writes(offset, length);
    }
    // Reached only with a stage value outside the enum.
    return -1;
}

std::int64_t ZeroingChoice::timed(const ZeroPiece& piece, std::uint64_t offset,
                                  std::uint64_t length, double& bestSpeed) {
    const auto start = m_now();
    const std::int64_t done = piece(offset, length);
    // The 1e-6 floor keeps a too-coarse clock from dividing by zero.
    const double seconds = std::chrono::duration<double>(m_now() - start).count();
    if (done > 0) {
        bestSpeed = std::max(bestSpeed, static_cast<double>(done) / std::max(seconds, 1e-6));
    }
    return done;
}

std::int64_t ZeroingChoice::zeroOutOrWrites(std::uint64_t offset, std::uint64_t length) {
    if (const std::int64_t done = m_zeroOut(offset, length); done > 0) {
        return done;
    }
    m_stage = Stage::Writes;
    return m_writes(offset, length);
}

void ZeroingChoice::decide() {
    // With a best zero-out of 100 MiB/s, writes must beat 200 MiB/s; at exactly 200 MiB/s zero-out
    // is kept.
    m_stage =
        m_bestWriteSpeed > m_bestZeroOutSpeed * kClearlyFaster ? Stage::Writes : Stage::ZeroOut;
}

}  // namespace calvora::storage::format
