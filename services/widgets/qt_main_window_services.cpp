/*
 * Gathers the main window's services. It forwards update calls to the update service and link and
 * help calls to their own objects, and owns the splash, the licence dialog and the recommendation
 * dialog. The information box used by the Help button is either the caller's box or a message box
 * created here. The member declaration order matters: m_ownBox must exist before m_helpButton, and
 * m_links before m_recommend, which keeps a reference to it.
 */
#include "services/widgets/qt_main_window_services.h"

#include "services/widgets/message_box_information.h"

namespace calvora::services::widgets {
namespace {

// Null when the caller supplied a box. The constructor then falls back to the caller's box.
std::unique_ptr<help::InformationBox> ownBoxUnlessGiven(const ServiceParts& parts) {
    if (parts.informationBox != nullptr) {
        return nullptr;
    }
    return std::make_unique<MessageBoxInformation>(parts.languages);
}

}  // namespace

// The recommendation's lambda calls languageIndex only at click time, by which point
// m_languageIndex, the last member, is constructed. Destruction runs in reverse, so m_recommend
// goes before the m_links it refers to.
QtMainWindowServices::QtMainWindowServices(ServiceParts parts, std::unique_ptr<TfrmSplash> splash)
    : m_parts(parts),
      m_ownBox(ownBoxUnlessGiven(parts)),
      m_links(parts.shell),
      m_helpButton(parts.help, parts.location, parts.files, parts.languages,
                   m_ownBox ? *m_ownBox : *parts.informationBox),
      m_splash(std::move(splash)),
      m_license(std::make_unique<TfrmLicenseAgreement>(parts.languages)),
      m_recommend(std::make_unique<TfrmRecommendDlg>(parts.languages, m_links,
                                                     [this] { return languageIndex(); })) {}

QtMainWindowServices::~QtMainWindowServices() = default;

void QtMainWindowServices::setLanguageIndexSource(std::function<int()> source) {
    m_languageIndex = std::move(source);
}

int QtMainWindowServices::languageIndex() const {
    // A source set by the main window wins. Otherwise the index of the current language in the
    // manager's list is used.
    if (m_languageIndex) {
        return m_languageIndex();
    }
    const auto& languages = m_parts.languages;
    return languages.indexOfLanguageId(languages.currentLanguageId());
}

void QtMainWindowServices::OfferUpdateEnglish() {
    m_parts.update.OfferUpdateEnglish();
}

void QtMainWindowServices::OfferUpdateHungarian() {
    m_parts.update.OfferUpdateHungarian();
}

bool QtMainWindowServices::updateimgClick() {
    return m_parts.update.updateimgClick();
}

void QtMainWindowServices::closeSplash() {
    if (m_splash) {
        // close comes before reset so the window is hidden before it is destroyed. A second call
        // finds the pointer null and does nothing.
        m_splash->close();
        m_splash.reset();
    }
}

void QtMainWindowServices::setCheckBoxLicense(bool checked) {
    m_license->setCheckBoxLicense(checked);
}

void QtMainWindowServices::showLicenseAgreement() {
    m_license->showModally();
}

void QtMainWindowServices::showRecommendation() {
    m_recommend->show();
}

void QtMainWindowServices::closeRecommendation() {
    m_recommend->close();
}

void QtMainWindowServices::bitbtnhelpClick(int languageIndex) {
    m_helpButton.bitbtnhelpClick(languageIndex);
}

void QtMainWindowServices::openLink(OutsideLink link, int languageIndex) {
    m_links.openLink(link, languageIndex);
}

}  // namespace calvora::services::widgets
