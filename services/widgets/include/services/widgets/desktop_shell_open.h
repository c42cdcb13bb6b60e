#pragma once

#include <QTimer>
#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/xdg_open.h"
#include "platform/shell_open.h"

namespace calvora::services::widgets {

// The desktop's "open": a web address in the default browser, a "mailto:" address in the
// default mail program. target is an encoded URL. With xdg-open on PATH it is run directly, so
// that its giving up (no browser or mail program for the address) is noticed: the late-failure
// report is called for it once xdg-open has ended. Without xdg-open, Qt looks for a browser of
// its own and open() is false when it finds none.
class DesktopShellOpen final : public platform::ShellOpen {
public:
    using LateFailure = std::function<void(std::string_view target)>;

    DesktopShellOpen();

    void setLateFailure(LateFailure report);
    bool open(std::string_view target) override;

private:
    void collectEndedRuns();

    platform::linux_os::XdgOpen m_xdgOpen;
    QTimer m_watch;
    LateFailure m_lateFailure;
};

}  // namespace calvora::services::widgets
