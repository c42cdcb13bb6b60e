/*
 * Opens an encoded URL with the desktop's handler. Where xdg-open is available, the runs are
 * started directly and then polled by a timer every 200 ms, so a run that ends in failure is
 * passed to the late-failure report. Otherwise Qt's desktop services open the URL and report the
 * result at once.
 */
#include "services/widgets/desktop_shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace calvora::services::widgets {
namespace {

// How often the running xdg-open processes are looked at.
constexpr int kWatchIntervalMs = 200;

}  // namespace

DesktopShellOpen::DesktopShellOpen() {
    m_watch.setInterval(kWatchIntervalMs);
    // The timer is connected once here but only started by open, so it idles while no run exists.
    QObject::connect(&m_watch, &QTimer::timeout, [this] { collectEndedRuns(); });
}

void DesktopShellOpen::setLateFailure(LateFailure report) {
    m_lateFailure = std::move(report);
}

bool DesktopShellOpen::open(std::string_view target) {
    const QUrl url = QUrl::fromEncoded(
        QByteArray(target.data(), static_cast<qsizetype>(target.size())), QUrl::StrictMode);
    // Strict parsing rejects malformed input before any program is started.
    if (!url.isValid()) {
        return false;
    }
    if (!platform::linux_os::XdgOpen::available()) {
        return QDesktopServices::openUrl(url);
    }
    if (!m_xdgOpen.open(target)) {
        return false;
    }
    // Started, or restarted, on each successful run so that its ending gets collected.
    m_watch.start();
    return true;
}

void DesktopShellOpen::collectEndedRuns() {
    // Each failed target is reported once. With no report set, failures are still collected and
    // then dropped.
    for (const std::string& target : m_xdgOpen.collectFailures()) {
        if (m_lateFailure) {
            m_lateFailure(target);
        }
    }
    // Stopping when no run remains keeps the timer from firing with nothing to do.
    if (!m_xdgOpen.running()) {
        m_watch.stop();
    }
}

}  // namespace calvora::services::widgets
