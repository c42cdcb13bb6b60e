#pragma once

#include <string>
#include <string_view>

#include "platform/file_presence.h"
#include "platform/program_location.h"
#include "services/help/Unit_help.h"
#include "settings/language_manager.h"

namespace calvora::services::help {

// An information box with one "OK" button; text is in the current language's ANSI bytes.
class InformationBox {
public:
    virtual ~InformationBox() = default;
    virtual void showInformation(std::string_view text) = 0;
};

// The Help page's "Help" button.
class HelpButton {
public:
    HelpButton(HelpBinding& binding, platform::ProgramLocation& location,
               platform::FilePresence& files, settings::LanguageManager& languages,
               InformationBox& box);

    // Opens the English help file for an index of 0 or less, the Hungarian one otherwise. Both
    // files must be in the program's help folder, else "Help not available!". The relative name
    // is handed over when the current folder has the file (the program was started in its own
    // folder); otherwise the program folder's file, so that a start from elsewhere still works.
    // Without a help library either, the same box.
    void bitbtnhelpClick(int languageIndex);

    // The relative name of a help file, with the program folder's delimiter: ".\help\<name>"
    // on Windows, "./help/<name>" elsewhere.
    static std::string relativeHelpFile(std::string_view programFolder, std::string_view name);

private:
    void reportNotAvailable();

    HelpBinding& m_binding;
    platform::ProgramLocation& m_location;
    platform::FilePresence& m_files;
    settings::LanguageManager& m_languages;
    InformationBox& m_box;
};

}  // namespace calvora::services::help
