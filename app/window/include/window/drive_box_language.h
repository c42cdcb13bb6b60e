#pragma once

#include "drives/Tdorvdrivescombox.h"
#include "settings/language_manager.h"

namespace calvora::window {

// Keeps the drive box's type names and layout marks in the current language: they come from
// the platform in English and are matched to the language file's constants.
class DriveBoxLanguage final : public settings::LanguageSink {
public:
    DriveBoxLanguage(settings::LanguageManager& languages, drives::Tdorvdrivescombox& box);
    ~DriveBoxLanguage() override;
    DriveBoxLanguage(const DriveBoxLanguage&) = delete;
    DriveBoxLanguage& operator=(const DriveBoxLanguage&) = delete;

    void languageChanged(const settings::LanguageManager& manager) override;

private:
    settings::LanguageManager& m_languages;
    drives::Tdorvdrivescombox& m_box;
};

}  // namespace calvora::window
