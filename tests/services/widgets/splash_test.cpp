/*
 * Tests the splash window and the startup step that decides whether to show it. The first test
 * checks that showAndPaint leaves a frameless window centred on the primary screen, with the
 * version, a hidden welcome label and two pictures. The second runs runSplashStartupStep on fake
 * folders and a fake profile for a missing, an on and an off stored choice.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "platform/fake/fake_settings_services.h"
#include "services/widgets/Unit_splash.h"
#include "widgets_test_support.h"

namespace calvora::services::widgets {
namespace {

using testing::application;

TEST(TfrmSplash, ShowsTheVersionAtOnceInABorderlessCentredWindow) {
    // The QApplication must exist before any widget is built.
    application();
    TfrmSplash splash(QStringLiteral("1.4.3.310"));
    splash.showAndPaint();

    EXPECT_EQ(splash.size(), QSize(372, 196));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Centred on the available geometry, the part of the screen not taken by panels.
    EXPECT_EQ(splash.geometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    auto* version = splash.findChild<QLabel*>(QStringLiteral("lblProgVers"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("1.4.3.310"));
    EXPECT_TRUE(version->font().bold());
    EXPECT_TRUE(version->font().italic());
    EXPECT_EQ(version->font().pixelSize(), 13);
    auto* welcome = splash.findChild<QLabel*>(QStringLiteral("lblWelcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->text(), QStringLiteral(" Calvora"));
    EXPECT_FALSE(welcome->isVisible());
    for (const char* picture : {"ImageLogo", "ImageEmblem"}) {
        auto* label = splash.findChild<QLabel*>(QLatin1String(picture));
        ASSERT_NE(label, nullptr) << picture;
        EXPECT_FALSE(label->pixmap().isNull()) << picture;
    }
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("ImageLogo"))->size(), QSize(250, 50));
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("ImageEmblem"))->size(), QSize(100, 100));
    EXPECT_TRUE(testing::saveScreenshot(splash, QStringLiteral("splash")));
}

TEST(SplashStartupStep, ShowsTheSplashUnlessTheStoredChoiceIsOff) {
    application();
    struct Case {
        const char* storedSplash;  // nullptr: no config.ini
        bool shown;
    };
    // Only an explicit "0" hides the splash; a missing config.ini or "1" shows it.
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
    for (const auto& c : cases) {
        platform::fake::FakeSpecialFolders folders;
        platform::fake::FakeFolderTree tree;
        platform::fake::FakeProfile profile;
        const std::string config = "/home/user/.config/DORVANTE/Calvora/config.ini";
        if (c.storedSplash != nullptr) {
            // The stored value lives under the key splash in the lastchoice section of config.ini
            // in the config folder.
            profile.files[config]["lastchoice"]["splash"] = c.storedSplash;
        }
        SplashStartup step = runSplashStartupStep(folders, tree, profile, QStringLiteral("1.0"));
        EXPECT_EQ(step.configFolder, "/home/user/.config/DORVANTE/Calvora/");
        EXPECT_EQ(step.splash != nullptr, c.shown);
        if (step.splash) {
            EXPECT_TRUE(step.splash->isVisible());
        }
        // Deciding on the splash must not create any folder.
        EXPECT_TRUE(tree.folders.empty());
    }
}

}  // namespace
}  // namespace calvora::services::widgets
