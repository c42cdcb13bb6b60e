#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/help_library.h"
#include "platform/shell_open.h"

namespace calvora::services::help_viewer {

class HelpViewerWindow;

// The help library on Linux: the generic entry with HH_DISPLAY_TOPIC opens the file's default
// topic in a viewer window of our own (one per file, brought to the front when asked again).
class ChmViewerHelpLibrary final : public platform::HelpLibrary {
public:
    explicit ChmViewerHelpLibrary(platform::ShellOpen& shell);
    ~ChmViewerHelpLibrary() override;

    bool load() override;
    // Closes the viewer windows.
    void unload() override;
    bool loaded() const override { return m_loaded; }
    // A file that cannot be opened as compiled help shows nothing, as the library would
    // show only its own error.
    void htmlHelp(std::string_view file, unsigned command, std::uintptr_t data) override;

    // The window showing file, if any.
    HelpViewerWindow* window(std::string_view file) const;

private:
    platform::ShellOpen& m_shell;
    bool m_loaded = false;
    std::vector<std::unique_ptr<HelpViewerWindow>> m_windows;
};

}  // namespace calvora::services::help_viewer
