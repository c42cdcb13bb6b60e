#pragma once

namespace calvora::services {

// The main window's controls that open a web page or a new mail outside the program.
enum class OutsideLink {
    Imagefacebook,
    Imagemyspace,
    Imagetwitter,
    Imagelinkedin,
    Image2,
    dorvantelogo,
    dorvurl1,
    btnDonate,
    btnWeb,
    btnms,
    btnTranslation,
};

// The update check at start (by language box index) and on a click of updateimg. The window
// itself sets its navigation items normal after an updateimgClick that found a connection.
class UpdateService {
public:
    virtual ~UpdateService() = default;

    virtual void OfferUpdateEnglish() = 0;
    virtual void OfferUpdateHungarian() = 0;
    // False when the connection test found none, so no check was made.
    virtual bool updateimgClick() = 0;
};

// What the main window asks of the start-up windows, the update check, the help file and the
// outside links. main wires the real services; the window's tests use a recording fake.
// languageIndex is cbLanguage's selection index (-1 when nothing is selected).
class MainWindowServices : public UpdateService {
public:
    // FormCreate, after its 4000 ms wait: closes and releases the splash window, if one is shown.
    virtual void closeSplash() = 0;
    // The licence-agreement window: its hidden "Show License" box, and showing it modally.
    virtual void setCheckBoxLicense(bool checked) = 0;
    virtual void showLicenseAgreement() = 0;
    // The recommendation window: shown without waiting by FormShow, closed by "Formatting".
    virtual void showRecommendation() = 0;
    virtual void closeRecommendation() = 0;

    // The Help page's "Help" button.
    virtual void bitbtnhelpClick(int languageIndex) = 0;
    // A link control: opens its target under this index, or nothing.
    virtual void openLink(OutsideLink link, int languageIndex) = 0;
};

}  // namespace calvora::services
