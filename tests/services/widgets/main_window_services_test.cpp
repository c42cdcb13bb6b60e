/*
 * Tests QtMainWindowServices, which is built from ServiceParts and a splash and passes each call
 * to the part behind it. Update calls go to the update service, links to the shell, help to the
 * help binding and messages to the information box. Recording fakes capture what arrives, so the
 * tests compare lists of calls or opened addresses. The fixture creates every part before the
 * services object, because members are built in declaration order and the services object is given
 * references to them.
 */
#include "services/widgets/qt_main_window_services.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "platform/fake/fake_help_services.h"
#include "platform/fake/fake_shell_open.h"
#include "widgets_test_support.h"

namespace calvora::services::widgets {
namespace {

using namespace platform::fake;

// Records the name of each update call, so the order in which they were passed on can be compared.
class RecordingUpdate final : public UpdateService {
public:
    std::vector<std::string> calls;
    void OfferUpdateEnglish() override { calls.emplace_back("OfferUpdateEnglish"); }
    void OfferUpdateHungarian() override { calls.emplace_back("OfferUpdateHungarian"); }
    // Returns true after recording, since the services interface expects a result from this call.
    bool updateimgClick() override {
        calls.emplace_back("updateimgClick");
        return true;
    }
};

class RecordingBox final : public help::InformationBox {
public:
    std::vector<std::string> shown;
    void showInformation(std::string_view text) override { shown.emplace_back(text); }
};

// Member order matters: binding is built from library, and services from every member declared
// above it.
struct ServicesFixture {
    testing::Languages languages;
    RecordingUpdate update;
    FakeShellOpen shell;
    FakeHelpLibrary library;
    help::HelpBinding binding{library};
    FakeProgramLocation location;
    FakeFilePresence files;
    RecordingBox box;
    QtMainWindowServices services{
        ServiceParts{update, languages.manager, shell, binding, location, files, &box},
        std::make_unique<TfrmSplash>(QStringLiteral("1.0.0.0"))};
};

TEST(QtMainWindowServices, ForwardsTheUpdateCallsInOrder) {
    ServicesFixture f;
    MainWindowServices& services = f.services;
    services.OfferUpdateHungarian();
    services.updateimgClick();
    services.OfferUpdateEnglish();
    EXPECT_EQ(f.update.calls, (std::vector<std::string>{"OfferUpdateHungarian", "updateimgClick",
                                                        "OfferUpdateEnglish"}));
}

TEST(QtMainWindowServices, ClosesAndReleasesTheSplashOnce) {
    ServicesFixture f;
    f.services.splash()->showAndPaint();
    f.services.closeSplash();
    EXPECT_EQ(f.services.splash(), nullptr);
    // A second close, after the splash has been released, must do nothing rather than touch the
    // null splash.
    f.services.closeSplash();
}

TEST(QtMainWindowServices, OpensLinksAndHelpThroughItsParts) {
    ServicesFixture f;
    // Of these two calls only one address reaches the shell: the Hungarian donation page for index
    // 2.
    f.services.openLink(OutsideLink::btnWeb, 1);
    f.services.openLink(OutsideLink::btnWeb, 2);
    EXPECT_EQ(f.shell.opened,
              std::vector<std::string>{"https://www.calvora.example/donate-h.html"});

    // With no help file present, the help click shows the message in the information box and the
    // library is not called.
    f.services.bitbtnhelpClick(0);
    EXPECT_EQ(f.box.shown, std::vector<std::string>{"Help not available!"});
    // Once both help files exist, index 2 selects the Hungarian file, whose path joins the program
    // location and ./help as given.
    f.files.files = {"/opt/calvora/./help/clvra-e.chm", "/opt/calvora/./help/clvra-h.chm"};
    f.services.bitbtnhelpClick(2);
    ASSERT_EQ(f.library.calls.size(), 1u);
    EXPECT_EQ(f.library.calls[0].file, "/opt/calvora/./help/clvra-h.chm");
}

TEST(QtMainWindowServices, TheLicenceWindowMirrorsTheChoiceAndReturnsOnNext) {
    ServicesFixture f;
    f.services.setCheckBoxLicense(false);
    EXPECT_FALSE(f.services.licenseAgreement().checkBoxLicense());
    // The click is queued before showLicenseAgreement, so it runs inside that call's modal loop
    // and lets it return.
    QTimer::singleShot(0, &f.services.licenseAgreement(), [&] {
        f.services.licenseAgreement().findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    f.services.showLicenseAgreement();
    EXPECT_FALSE(f.services.licenseAgreement().isVisible());
}

TEST(QtMainWindowServices, ShowsTheRecommendationWithoutWaitingAndClosesIt) {
    ServicesFixture f;
    // Unlike the licence window, showRecommendation returns with the window still shown, so the
    // test can close it afterwards.
    f.services.showRecommendation();
    EXPECT_TRUE(f.services.recommendation().isVisible());
    f.services.closeRecommendation();
    EXPECT_FALSE(f.services.recommendation().isVisible());
}

TEST(QtMainWindowServices, TheRecommendationLinkUsesTheMainWindowsIndexOnceItIsSet) {
    ServicesFixture f;
    f.services.recommendation().Image3Click();  // English in the manager: index 0
    // Before a source is set the index comes from the language manager; after this, the returned 2
    // picks the Hungarian home page.
    f.services.setLanguageIndexSource([] { return 2; });
    f.services.recommendation().Image3Click();
    EXPECT_EQ(f.shell.opened,
              (std::vector<std::string>{"https://www.calvora.example/",
                                        "https://www.calvora.example/home-h.html"}));
}

}  // namespace
}  // namespace calvora::services::widgets
