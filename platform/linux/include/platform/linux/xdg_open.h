#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell_open.h"

namespace calvora::platform::linux_os {

// The desktop's "open" through xdg-open from PATH. xdg-open is not waited for, as some browsers
// keep it until they close; it runs in a session of its own, so that it outlives a terminal the
// program was started from. Whether it gave up (no browser or mail program, no way to open the
// address) is known only when it ends: collectFailures() tells, without waiting.
class XdgOpen final : public ShellOpen {
public:
    XdgOpen() = default;
    XdgOpen(const XdgOpen&) = delete;
    XdgOpen& operator=(const XdgOpen&) = delete;

    // Whether xdg-open is on PATH.
    static bool available();

    // False when xdg-open could not be started.
    bool open(std::string_view target) override;
    // The targets whose xdg-open has ended without success since the last call.
    std::vector<std::string> collectFailures();
    // Whether an xdg-open started here is still running.
    bool running() const { return !m_running.empty(); }

private:
    std::vector<std::pair<pid_t, std::string>> m_running;
};

}  // namespace calvora::platform::linux_os
