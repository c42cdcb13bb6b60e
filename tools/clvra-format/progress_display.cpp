/*
 * Shows a percent and an optional estimate, either as a bar redrawn in place on a terminal or as
 * one plain line per change elsewhere. show and showEstimate update the shared percent and
 * estimate and redraw. beforeLine and afterLine clear the bar and draw it again around other
 * output. finish ends the bar's line. m_drawn records whether a bar is on screen, so the
 * terminal-only calls do nothing before the first draw.
 */
#include "clvra_format/progress_display.h"

#include <algorithm>
#include <string>

namespace calvora::tools {

namespace {
constexpr int kBarWidth = 40;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal)
    : m_out(out), m_terminal(terminal) {}

void ProgressDisplay::show(std::int32_t percent) {
    percent = std::clamp(percent, 0, 100);
    // An unchanged percent prints nothing, so a non-terminal stream gets one line per distinct
    // value.
    if (percent == m_percent) {
        return;
    }
    m_percent = percent;
    if (m_terminal) {
        draw();
    } else {
        std::fprintf(m_out, m_estimate.empty() ? "%d%%\n" : "%d%%  %s\n", percent,
                     m_estimate.c_str());
        std::fflush(m_out);
    }
}

void ProgressDisplay::showEstimate(const std::string& estimate) {
    if (estimate == m_estimate) {
        return;
    }
    m_estimate = estimate;
    // The estimate alone draws a bar only once a percent has been shown.
    if (m_terminal && m_percent >= 0) {
        draw();
    }
}

void ProgressDisplay::draw() {
    // Integer arithmetic: at 37% the bar has 37 * 40 / 100 = 14 '#' and 26 '.'.
    const int filled = m_percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    // The line is cleared to its end: a shorter estimate leaves nothing of a longer one.
    std::fprintf(m_out, "\r[%s] %3d%%%s%s\033[K", bar.c_str(), m_percent,
                 m_estimate.empty() ? "" : "  ", m_estimate.c_str());
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressDisplay::beforeLine() {
    if (m_terminal && m_drawn) {
        std::fputs("\r\033[K", m_out);
        std::fflush(m_out);
    }
}

void ProgressDisplay::afterLine() {
    if (m_terminal && m_drawn) {
        draw();
    }
}

void ProgressDisplay::finish() {
    if (m_terminal && m_drawn) {
        std::fputs("\n", m_out);
        std::fflush(m_out);
        m_drawn = false;
    }
}

}  // namespace calvora::tools
