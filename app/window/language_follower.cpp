/*
 * Registers a follower with the language manager for the follower's whole life and calls its
 * function at once and on each change. The drive list's translation looks each English text up
 * among the shown drive-list texts and shows the English as it came when none matches.
 */
#include "window/language_follower.h"

#include <QString>

#include "app/shown_english_texts.h"
#include "settings/english_texts.h"

namespace calvora::window {
namespace {

std::u16string fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

}  // namespace

LanguageFollower::LanguageFollower(settings::LanguageManager& languages, Follow follow)
    : m_languages(languages), m_follow(std::move(follow)) {
    m_languages.addSink(this);
    languageChanged(m_languages);
}

LanguageFollower::~LanguageFollower() {
    m_languages.removeSink(this);
}

void LanguageFollower::languageChanged(const settings::LanguageManager& manager) {
    m_follow(manager);
}

drives::DriveListTranslation driveListTranslation(const settings::LanguageManager& languages) {
    // Captures languages by reference, so the manager must outlive the translation this returns.
    return [&languages](std::string_view english) {
        return settings::translatedText(languages, english, app::driveListTexts(), fromUtf8)
            .value_or(fromUtf8(english));
    };
}

}  // namespace calvora::window
