/*
 * Runs the main window's update check. It points the web update component at the control file's
 * address and asks whether a newer version exists. A packaged copy is only told to use its package
 * manager. Otherwise the user is asked in a dialog whether to install, and the update runs on yes.
 * The offer texts are fixed byte strings in English or Windows-1250 Hungarian, joined around the
 * new version text and decoded by language id before display. A CheckGuard over the shared
 * m_checking flag lets only the outermost of overlapping checks proceed.
 */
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

// Plain concatenation of server and path; this is the constructor's default control-file address.
std::string updateDescriptionUrl() {
    return std::string(kUpdateServer) + kUpdateDescriptionPath;
}

UpdateOffer::UpdateOffer(Parts parts, std::string descriptionUrl)
    : m_parts(parts), m_descriptionUrl(std::move(descriptionUrl)) {}

// The URL is set again before every query, so the component always asks m_descriptionUrl even if
// something else changed it; false is passed for toProgramFolder.
bool UpdateOffer::queryNewVersion() {
    m_parts.webUpdate.setURL(m_descriptionUrl);
    return m_parts.webUpdate.queryNewVersion(false);
}

void UpdateOffer::offer(const OfferTexts& texts) {
    // A false answer covers both "no newer version" and a failed query; the offer then ends
    // without any message.
    if (!queryNewVersion()) {
        return;
    }
    if (m_parts.installer == UpdateInstaller::PackageManager) {
        tellToUsePackageManager();
        return;
    }
    auto& language = m_parts.language;
    // The parts stay bytes in the code page of langId and are decoded as one string. For example,
    // English with version 2.3 gives "A new version 2.3 is available!" followed by the question
    // line.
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
        // Any answer other than Yes or No, such as a closed dialog, does nothing.
        case UpdateDialogs::Answer::Other:
            break;
    }
}

// Only the first "%1" in the constant text is replaced; a text without one is shown unchanged.
void UpdateOffer::tellToUsePackageManager() {
    std::u16string text = m_parts.constants.constantText("sUpdatewiththepackagemanager");
    const std::string version = m_parts.webUpdate.newVersionText();
    // The designation is digits and dots (the control file's rule), so ASCII.
    if (const auto mark = text.find(u"%1"); mark != std::u16string::npos) {
        text.replace(mark, 2, std::u16string(version.begin(), version.end()));
    }
    m_parts.dialogs.showInformation(text);
}

const UpdateOffer::OfferTexts UpdateOffer::kEnglish{kEnglishCaption, kEnglishTextStart,
                                                    kEnglishTextEnd, settings::kLangEnglishUs};
const UpdateOffer::OfferTexts UpdateOffer::kHungarian{kHungarianCaption, kHungarianTextStart,
                                                      kHungarianTextEnd, settings::kLangHungarian};

// m_first records whether the flag was clear on entry. The flag is set either way, so a guard
// created inside a running check sees it set and reports not first.
UpdateOffer::CheckGuard::CheckGuard(bool& checking) : m_checking(checking), m_first(!checking) {
    m_checking = true;
}

// Only the guard that set the flag clears it, so an inner guard ending does not release the outer
// check.
UpdateOffer::CheckGuard::~CheckGuard() {
    if (m_first) {
        m_checking = false;
    }
}

void UpdateOffer::OfferUpdateEnglish() {
    // The window's events run while the server is asked: a second check meanwhile is dropped.
    if (CheckGuard guard(m_checking); guard.first()) {
        offer(kEnglish);
    }
}

void UpdateOffer::OfferUpdateHungarian() {
    if (CheckGuard guard(m_checking); guard.first()) {
        offer(kHungarian);
    }
}

// Returns false when a check is already running or there is no connection. It returns true
// otherwise, including when the system language has no offer or the server gave no answer.
bool UpdateOffer::updateimgClick() {
    CheckGuard guard(m_checking);
    if (!guard.first()) {
        return false;
    }
    if (!m_parts.connection.connected()) {
        m_parts.dialogs.showWarning(
            m_parts.constants.constantText("sTheprogramupdatercouldconnecttotheupdaterserver"));
        return false;
    }
    const OfferTexts* offerInSystemLanguage = nullptr;
    switch (m_parts.osLang.LangID()) {
        case settings::kLangHungarian:
            offerInSystemLanguage = &kHungarian;
            break;
        case settings::kLangEnglishUs:
            offerInSystemLanguage = &kEnglish;
            break;
        default:
            // System languages other than Hungarian and US English end the click without asking
            // the server.
            return true;
    }
    if (!queryNewVersion()) {
        if (!m_parts.webUpdate.lastQueryAnswered()) {
            // Not a "no": asking again would only wait for the server once more.
            m_parts.dialogs.showWarning(
                m_parts.constants.constantText("sTheupdatecheckcouldnotreachtheserver"));
            return true;
        }
        // The server did answer, with no newer version; control falls through to the second query.
        m_parts.dialogs.showInformation(m_parts.constants.constantText("sNonewversionavailable"));
    }
    // Asked again, as the server may have changed meanwhile; the offer itself asks once more.
    if (queryNewVersion()) {
        offer(*offerInSystemLanguage);
    }
    return true;
}

void offerUpdateAtStart(UpdateService& update, int languageIndex) {
    // Any index other than 0 or 1 starts no check.
    if (languageIndex == 1) {
        update.OfferUpdateHungarian();
    } else if (languageIndex == 0) {
        update.OfferUpdateEnglish();
    }
}

}  // namespace calvora::services::update
