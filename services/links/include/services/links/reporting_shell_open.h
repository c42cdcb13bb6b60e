#pragma once

#include <string_view>

#include "platform/shell_open.h"
#include "services/links/unopened_link_notice.h"

namespace calvora::services::links {

// The desktop's "open" that does not fail silently: an address the shell cannot open is shown
// to the user through the notice, once one is set (the notice needs the language, which comes
// after the shell at start-up).
class ReportingShellOpen final : public platform::ShellOpen {
public:
    explicit ReportingShellOpen(platform::ShellOpen& shell);

    void setNotice(UnopenedLinkNotice* notice);
    bool open(std::string_view target) override;
    // For a failure the shell learns of only after open() returned.
    void reportFailure(std::string_view target);

private:
    platform::ShellOpen& m_shell;
    UnopenedLinkNotice* m_notice = nullptr;
};

}  // namespace calvora::services::links
