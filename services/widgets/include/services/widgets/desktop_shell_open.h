#pragma once

#include "platform/shell_open.h"

namespace calvora::services::widgets {

// The desktop's "open" (xdg-open on Linux): a web address in the default browser, a "mailto:"
// address in the default mail program. target is an encoded URL.
class DesktopShellOpen final : public platform::ShellOpen {
public:
    bool open(std::string_view target) override;
};

}  // namespace calvora::services::widgets
