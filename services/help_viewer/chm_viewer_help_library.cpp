/*
 * Implements HelpLibrary with an in-process CHM viewer. Loading only marks the library ready. Each
 * distinct help file gets one HelpViewerWindow, found again by its normalized absolute path, and
 * the windows are kept until unload drops them.
 */
#include "services/help_viewer/chm_viewer_help_library.h"

#include <filesystem>

namespace calvora::services::help_viewer {
namespace {

// The program hands ".\help\..." on Windows and "./help/..." here; both mean the same file.
std::string localFile(std::string_view file) {
    std::string path(file);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::error_code error;
    // Made absolute against the current working directory, so "./help/x.chm" run from /opt/app
    // becomes /opt/app/help/x.chm. If that fails, the slash-converted path is kept.
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

ChmViewerHelpLibrary::ChmViewerHelpLibrary(platform::ShellOpen& shell) : m_shell(shell) {}

ChmViewerHelpLibrary::~ChmViewerHelpLibrary() = default;

bool ChmViewerHelpLibrary::load() {
    m_loaded = true;
    return true;
}

void ChmViewerHelpLibrary::unload() {
    m_windows.clear();
    m_loaded = false;
}

HelpViewerWindow* ChmViewerHelpLibrary::window(std::string_view file) const {
    const std::string path = localFile(file);
    for (const auto& window : m_windows) {
        if (window->file() == path) {
            return window.get();
        }
    }
    return nullptr;
}

void ChmViewerHelpLibrary::htmlHelp(std::string_view file, unsigned command, std::uintptr_t) {
    // Nothing happens while unloaded or for any command other than kDisplayTopic.
    if (!m_loaded || command != kDisplayTopic) {
        return;
    }
    HelpViewerWindow* shown = window(file);
    if (shown == nullptr) {
        const std::string path = localFile(file);
        std::shared_ptr<const ChmArchive> archive = ChmArchive::open(path);
        // A file that cannot be opened as an archive shows nothing.
        if (!archive) {
            return;
        }
        m_windows.push_back(std::make_unique<HelpViewerWindow>(archive, path, m_shell));
        shown = m_windows.back().get();
    } else {
        // An existing window for the file is reused and sent back to its home topic instead of a
        // second window opening.
        shown->showHome();
    }
    // The texts come from m_texts when it is set, otherwise defaults, and are applied again on
    // every call.
    shown->setTexts(m_texts ? m_texts() : HelpViewerTexts{});
    shown->show();
    shown->raise();
    shown->activateWindow();
}

}  // namespace calvora::services::help_viewer
