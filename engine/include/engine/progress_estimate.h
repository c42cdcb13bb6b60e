#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/monotonic_clock.h"

namespace calvora::engine {

// How fast a full format goes and how long it still takes.
struct ProgressEstimate {
    double bytesPerSecond = 0;
    std::int64_t secondsLeft = 0;
};

// Speed and time left of a format from its progress percentages, the volume's size and a
// monotonic clock. The library reports whole percentages, which on a large, slow stick come
// half a minute apart, so speed is measured between percentage changes over at least a second
// and smoothed; between changes the time left counts down with the clock. A new estimate is
// given at most once a second.
class ProgressEstimator {
public:
    ProgressEstimator(platform::MonotonicClock& clock, std::int64_t volumeBytes);

    // One progress event. A new estimate when one is due; none before the speed is known,
    // within a second of the last one, or when the volume's size is unknown.
    std::optional<ProgressEstimate> update(std::int32_t percent);

    static constexpr std::chrono::milliseconds kInterval{1000};

private:
    void startAt(std::int32_t percent, std::chrono::milliseconds now);
    void measure(std::int32_t percent, std::chrono::milliseconds now);

    platform::MonotonicClock& m_clock;
    std::int64_t m_volumeBytes;
    bool m_started = false;
    // The last percentage, and when it was first seen.
    std::int32_t m_percent = 0;
    std::chrono::milliseconds m_percentSince{0};
    // Where the running speed sample began.
    std::int32_t m_samplePercent = 0;
    std::chrono::milliseconds m_sampleSince{0};
    std::optional<double> m_speed;
    std::optional<std::chrono::milliseconds> m_lastShown;
};

// The speed in megabytes (10^6 bytes) a second with one decimal: "12.3".
std::string megabytesPerSecondText(double bytesPerSecond);
// Whole minutes left, rounded up; 0 below a minute.
std::int64_t minutesLeft(std::int64_t secondsLeft);
// The estimate as the command line shows it: "12.3 MB/s, about 4 min left", or
// "12.3 MB/s, less than a minute left".
std::string estimateText(const ProgressEstimate& estimate);

}  // namespace calvora::engine
