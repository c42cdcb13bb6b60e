/*
 * Ties the help library to a HelpBinding's lifetime: it is loaded on construction if asked, loaded
 * on demand later, unloaded on destruction, and used to display topics.
 */
#include "services/help/Unit_help.h"

namespace calvora::services::help {

HelpBinding::HelpBinding(platform::HelpLibrary& library, bool autoLoad) : m_library(library) {
    if (autoLoad) {
        m_library.load();
    }
}

HelpBinding::~HelpBinding() {
    m_library.unload();
}

bool HelpBinding::ensureLoaded() {
    return m_library.loaded() || m_library.load();
}

void HelpBinding::displayTopic(std::string_view file) {
    m_library.htmlHelp(file, platform::HelpLibrary::kDisplayTopic, 0);
}

}  // namespace calvora::services::help
