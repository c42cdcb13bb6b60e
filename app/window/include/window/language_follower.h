#pragma once

#include <functional>

#include "drives/drive_text.h"
#include "settings/language_manager.h"

namespace calvora::window {

// Calls follow at once and at every change of the current language: for what the window
// composes itself rather than through its translatable list.
class LanguageFollower final : public settings::LanguageSink {
public:
    using Follow = std::function<void(const settings::LanguageManager&)>;

    LanguageFollower(settings::LanguageManager& languages, Follow follow);
    ~LanguageFollower() override;
    LanguageFollower(const LanguageFollower&) = delete;
    LanguageFollower& operator=(const LanguageFollower&) = delete;

    void languageChanged(const settings::LanguageManager& manager) override;

private:
    settings::LanguageManager& m_languages;
    Follow m_follow;
};

// The drive list's type names and layout marks in the current language of languages: they
// come from the platform in English and are matched to the language file's constants; a text
// no constant matches (a mark of a newer layout reader) is shown as it came.
drives::DriveListTranslation driveListTranslation(const settings::LanguageManager& languages);

}  // namespace calvora::window
