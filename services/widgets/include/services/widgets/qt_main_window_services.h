#pragma once

#include <functional>
#include <memory>

#include "platform/file_presence.h"
#include "platform/program_location.h"
#include "platform/shell_open.h"
#include "services/help/Unit_help.h"
#include "services/help/help_button.h"
#include "services/links/outside_links.h"
#include "services/main_window_services.h"
#include "services/widgets/Unit_license.h"
#include "services/widgets/Unit_recommenddlg.h"
#include "services/widgets/Unit_splash.h"
#include "settings/language_manager.h"

namespace calvora::services::widgets {

// What the services need from main; all of it outlives the services.
struct ServiceParts {
    UpdateService& update;
    settings::LanguageManager& languages;
    platform::ShellOpen& shell;
    help::HelpBinding& help;
    platform::ProgramLocation& location;
    platform::FilePresence& files;
    // An information box; the services use a message box when none is given.
    help::InformationBox* informationBox = nullptr;
};

// The services of the main window: owns the splash (while shown), the licence-agreement and the
// recommendation windows, the links and the Help button; forwards the update calls. Create it
// before the main window (whose creation closes the splash) and after the language manager.
class QtMainWindowServices final : public MainWindowServices {
public:
    QtMainWindowServices(ServiceParts parts, std::unique_ptr<TfrmSplash> splash);
    ~QtMainWindowServices() override;

    // The recommendation window's link asks this for the language box index; until the main
    // window sets it, the current language's index in the manager's list.
    void setLanguageIndexSource(std::function<int()> source);

    void OfferUpdateEnglish() override;
    void OfferUpdateHungarian() override;
    bool updateimgClick() override;

    void closeSplash() override;
    void setCheckBoxLicense(bool checked) override;
    void showLicenseAgreement() override;
    void showRecommendation() override;
    void closeRecommendation() override;
    void bitbtnhelpClick(int languageIndex) override;
    void openLink(OutsideLink link, int languageIndex) override;

    TfrmSplash* splash() const { return m_splash.get(); }
    TfrmLicenseAgreement& licenseAgreement() { return *m_license; }
    TfrmRecommendDlg& recommendation() { return *m_recommend; }

private:
    int languageIndex() const;

    ServiceParts m_parts;
    std::unique_ptr<help::InformationBox> m_ownBox;
    links::OutsideLinks m_links;
    help::HelpButton m_helpButton;
    std::unique_ptr<TfrmSplash> m_splash;
    std::unique_ptr<TfrmLicenseAgreement> m_license;
    std::unique_ptr<TfrmRecommendDlg> m_recommend;
    std::function<int()> m_languageIndex;
};

}  // namespace calvora::services::widgets
