#include "engine/progress_estimate.h"

#include <algorithm>
#include <cmath>

namespace calvora::engine {

namespace {
// Weight of a new speed sample: enough to follow a stick that slows down as it warms up,
// little enough that one slow flush does not double the time left.
constexpr double kSmoothing = 0.3;
}  // namespace

ProgressEstimator::ProgressEstimator(platform::MonotonicClock& clock, std::int64_t volumeBytes)
    : m_clock(clock), m_volumeBytes(volumeBytes) {}

void ProgressEstimator::startAt(std::int32_t percent, std::chrono::milliseconds now) {
    m_started = true;
    m_percent = percent;
    m_percentSince = now;
    m_samplePercent = percent;
    m_sampleSince = now;
    m_speed.reset();
}

void ProgressEstimator::measure(std::int32_t percent, std::chrono::milliseconds now) {
    const std::chrono::milliseconds span = now - m_sampleSince;
    if (span < kInterval) {
        return;
    }
    const double bytes =
        static_cast<double>(percent - m_samplePercent) * static_cast<double>(m_volumeBytes) / 100.0;
    const double sample = bytes * 1000.0 / static_cast<double>(span.count());
    m_speed = m_speed ? kSmoothing * sample + (1.0 - kSmoothing) * *m_speed : sample;
    m_samplePercent = percent;
    m_sampleSince = now;
}

std::optional<ProgressEstimate> ProgressEstimator::update(std::int32_t percent) {
    if (m_volumeBytes <= 0) {
        return std::nullopt;
    }
    percent = std::clamp(percent, 0, 100);
    const std::chrono::milliseconds now = m_clock.now();
    // A second pass (a read-back after the writes) starts again from a low percentage.
    if (!m_started || percent < m_percent) {
        startAt(percent, now);
        return std::nullopt;
    }
    if (percent > m_percent) {
        m_percent = percent;
        m_percentSince = now;
        measure(percent, now);
    }
    if (!m_speed || *m_speed <= 0 || (m_lastShown && now - *m_lastShown < kInterval)) {
        return std::nullopt;
    }
    m_lastShown = now;
    const double bytesLeft =
        static_cast<double>(100 - m_percent) * static_cast<double>(m_volumeBytes) / 100.0;
    const double sinceChange = static_cast<double>((now - m_percentSince).count()) / 1000.0;
    const double secondsLeft = std::max(0.0, bytesLeft / *m_speed - sinceChange);
    return ProgressEstimate{*m_speed, static_cast<std::int64_t>(std::llround(secondsLeft))};
}

std::string megabytesPerSecondText(double bytesPerSecond) {
    // Not printf: the user's locale may write a decimal comma, and the caller chooses the text.
    const std::int64_t tenths = std::llround(std::max(0.0, bytesPerSecond) / 1e5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::int64_t minutesLeft(std::int64_t secondsLeft) {
    return secondsLeft < 60 ? 0 : (secondsLeft + 59) / 60;
}

std::string estimateText(const ProgressEstimate& estimate) {
    const std::string speed = megabytesPerSecondText(estimate.bytesPerSecond) + " MB/s, ";
    const std::int64_t minutes = minutesLeft(estimate.secondsLeft);
    return minutes == 0 ? speed + "less than a minute left"
                        : speed + "about " + std::to_string(minutes) + " min left";
}

}  // namespace calvora::engine
