#pragma once

#include <optional>
#include <string>

#include "platform/shell_open.h"
#include "services/main_window_services.h"

namespace calvora::services::links {

// What a control opens under the language box index (0 English, 1 Hungarian, -1 nothing
// selected, 2... further language files); nothing when its row does not name that index.
std::optional<std::string> outsideLinkTarget(OutsideLink link, int languageIndex);
// The recommendation window's Image3: the maker's start page for 0 and 1, its Hungarian home
// page for 2.
std::optional<std::string> image3Target(int languageIndex);

// Opens the targets through the shell (main gives it a ReportingShellOpen, which tells the user
// about a target that could not be opened).
class OutsideLinks {
public:
    explicit OutsideLinks(platform::ShellOpen& shell);

    void openLink(OutsideLink link, int languageIndex);
    void Image3Click(int languageIndex);

private:
    void open(const std::optional<std::string>& target);

    platform::ShellOpen& m_shell;
};

}  // namespace calvora::services::links
