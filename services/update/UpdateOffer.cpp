#include "update/UpdateOffer.h"

#include "settings/language_manager.h"

namespace calvora::services::update {
namespace {

// Windows-1250; kept out of the language files on purpose.
constexpr std::string_view kHungarianCaption = "Friss\xEDt\xE9s el\xE9rhet\xF5 ...";
constexpr std::string_view kHungarianTextStart = "A program \xFAj verzi\xF3ja ";
constexpr std::string_view kHungarianTextEnd =
    " el\xE9rhet\xF5!\r\nFriss\xEDti a programot ( aj\xE1nlott ) ?";

constexpr std::string_view kEnglishCaption = "Update Are Available ...";
constexpr std::string_view kEnglishTextStart = "A new version ";
constexpr std::string_view kEnglishTextEnd =
    " is available!\r\nDo you want to install the update ( recommended ) ?";

}  // namespace

std::string updateDescriptionUrl() {
    return std::string(kUpdateServer) + kUpdateDescriptionPath;
}

UpdateOffer::UpdateOffer(Parts parts, std::string descriptionUrl)
    : m_parts(parts), m_descriptionUrl(std::move(descriptionUrl)) {}

bool UpdateOffer::queryNewVersion() {
    m_parts.webUpdate.setURL(m_descriptionUrl);
    return m_parts.webUpdate.queryNewVersion(false);
}

void UpdateOffer::offer(const OfferTexts& texts) {
    if (!queryNewVersion()) {
        return;
    }
    auto& language = m_parts.language;
    const std::string text = std::string(texts.textStart) + m_parts.webUpdate.newVersionText() +
                             std::string(texts.textEnd);
    const std::u16string caption = language.decodeText(texts.caption, texts.langId);
    switch (m_parts.dialogs.askQuestion(caption, language.decodeText(text, texts.langId))) {
        case UpdateDialogs::Answer::Yes:
            m_parts.webUpdate.updateRun(true);
            break;
        case UpdateDialogs::Answer::No:
            m_parts.dialogs.bringMainWindowToFront();
            break;
        case UpdateDialogs::Answer::Other:
            break;
    }
}

void UpdateOffer::OfferUpdateEnglish() {
    offer({kEnglishCaption, kEnglishTextStart, kEnglishTextEnd, settings::kLangEnglishUs});
}

void UpdateOffer::OfferUpdateHungarian() {
    offer({kHungarianCaption, kHungarianTextStart, kHungarianTextEnd, settings::kLangHungarian});
}

void UpdateOffer::updateimgClick() {
    if (!m_parts.connection.connected()) {
        m_parts.dialogs.showWarning(
            m_parts.constants.constantText("sTheprogramupdatercouldconnecttotheupdaterserver"));
        return;
    }
    void (UpdateOffer::*offerInSystemLanguage)() = nullptr;
    switch (m_parts.osLang.LangID()) {
        case settings::kLangHungarian:
            offerInSystemLanguage = &UpdateOffer::OfferUpdateHungarian;
            break;
        case settings::kLangEnglishUs:
            offerInSystemLanguage = &UpdateOffer::OfferUpdateEnglish;
            break;
        default:
            return;
    }
    if (!queryNewVersion()) {
        m_parts.dialogs.showInformation(m_parts.constants.constantText("sNonewversionavailable"));
    }
    // Asked again, as the server may have changed meanwhile; the offer itself asks once more.
    if (queryNewVersion()) {
        (this->*offerInSystemLanguage)();
    }
}

void offerUpdateAtStart(UpdateService& update, int languageIndex) {
    if (languageIndex == 1) {
        update.OfferUpdateHungarian();
    } else if (languageIndex == 0) {
        update.OfferUpdateEnglish();
    }
}

}  // namespace calvora::services::update
