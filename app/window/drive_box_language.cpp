#include "window/drive_box_language.h"

#include <QString>

#include "app/shown_english_texts.h"
#include "settings/english_texts.h"

namespace calvora::window {
namespace {

std::u16string fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

}  // namespace

DriveBoxLanguage::DriveBoxLanguage(settings::LanguageManager& languages,
                                   drives::Tdorvdrivescombox& box)
    : m_languages(languages), m_box(box) {
    m_languages.addSink(this);
    languageChanged(m_languages);
}

DriveBoxLanguage::~DriveBoxLanguage() {
    m_languages.removeSink(this);
}

void DriveBoxLanguage::languageChanged(const settings::LanguageManager& manager) {
    // A text no constant matches (a mark of a newer layout reader) is shown as it came.
    m_box.setTranslation([&manager](std::string_view english) {
        return settings::translatedText(manager, english, app::driveListTexts(), fromUtf8)
            .value_or(fromUtf8(english));
    });
}

}  // namespace calvora::window
