#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/help_library.h"
#include "platform/shell_open.h"
#include "services/help_viewer/help_viewer_window.h"

namespace calvora::services::help_viewer {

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
    // Where the viewer's buttons get their captions, asked each time a window is shown (the
    // language may have changed since); none: English.
    void setTexts(std::function<HelpViewerTexts()> texts) { m_texts = std::move(texts); }

private:
    platform::ShellOpen& m_shell;
    bool m_loaded = false;
    std::function<HelpViewerTexts()> m_texts;
    std::vector<std::unique_ptr<HelpViewerWindow>> m_windows;
};

}  // namespace calvora::services::help_viewer
