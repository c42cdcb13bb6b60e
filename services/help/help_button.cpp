/*
 * Handles the Help button. Both help files must exist under the program folder, and the help
 * library must load; otherwise a localized "help not available" box appears. When both checks
 * pass, the file for the chosen language is handed to the binding, as a relative name if the
 * current folder has it and as a full path otherwise.
 */
#include "services/help/help_button.h"

namespace calvora::services::help {
namespace {

constexpr std::string_view kEnglishHelp = "clvra-e.chm";
constexpr std::string_view kHungarianHelp = "clvra-h.chm";

}  // namespace

HelpButton::HelpButton(HelpBinding& binding, platform::ProgramLocation& location,
                       platform::FilePresence& files, settings::LanguageManager& languages,
                       InformationBox& box)
    : m_binding(binding),
      m_location(location),
      m_files(files),
      m_languages(languages),
      m_box(box) {}

std::string HelpButton::relativeHelpFile(std::string_view programFolder, std::string_view name) {
    // The delimiter follows the program folder's last character: "C:\\App\\" gives
    // ".\\help\\clvra-e.chm", and an empty folder or one ending in '/' gives "./help/clvra-e.chm".
    const char delimiter = !programFolder.empty() && programFolder.back() == '\\' ? '\\' : '/';
    std::string file = ".";
    file += delimiter;
    file += "help";
    file += delimiter;
    file += name;
    return file;
}

void HelpButton::bitbtnhelpClick(int languageIndex) {
    const std::string programFolder = m_location.programFolder();
    const std::string hungarian = relativeHelpFile(programFolder, kHungarianHelp);
    const std::string english = relativeHelpFile(programFolder, kEnglishHelp);
    // Both files are required even though only one is shown.
    if (!m_files.fileExists(programFolder + hungarian) ||
        !m_files.fileExists(programFolder + english)) {
        reportNotAvailable();
        return;
    }
    if (!m_binding.ensureLoaded()) {
        reportNotAvailable();
        return;
    }
    // The reference is safe to hold because both strings outlive its use.
    const std::string& file = languageIndex <= 0 ? english : hungarian;
    // The relative name is tried against the current folder first; otherwise the program folder is
    // prefixed, as in "C:\\App\\.\\help\\clvra-h.chm".
    m_binding.displayTopic(m_files.fileExists(file) ? file : programFolder + file);
}

void HelpButton::reportNotAvailable() {
    m_box.showInformation(m_languages.constantText("sHelpnotavailable"));
}

}  // namespace calvora::services::help
