#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/fake/fake_settings_services.h"
#include "settings/widgets/qt_catalogue.h"

using namespace calvora::settings;
using namespace calvora::settings::widgets;
using namespace calvora::platform;

namespace {

// One application for the test program, whichever test file makes it first.
QApplication& application() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *running;
    }
    static int argc = 1;
    static char name[] = "settings_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The text Qt gives a message box's Yes button now.
QString yesButton() {
    return QCoreApplication::translate("QPlatformTheme", "&Yes");
}

// A Hungarian, a German and an Estonian language file (Qt has no Estonian catalogue).
class QtCatalogueTest : public ::testing::Test {
protected:
    QtCatalogueTest() {
        application();
        tree.files["/p/magyar.lng"] = "LANGID=1038\n";
        tree.files["/p/deutsch.lng"] = "LANGID=1031\n";
        tree.files["/p/eesti.lng"] = "LANGID=1061\n";
        manager.scanForLangFiles("/p", "*.lng");
    }
    void requireQtsCatalogues() {
        if (!QFile::exists(QtCatalogue::qtTranslationsFolder() + "/qtbase_hu.qm")) {
            GTEST_SKIP() << "Qt's catalogues (Debian qt6-translations-l10n) are missing";
        }
    }

    fake::FakeFolderTree tree;
    fake::FakeSystemLanguage system;
    LanguageManager manager{tree, system};
};

TEST_F(QtCatalogueTest, FollowsTheLanguageAndGoesWithTheCatalogueSwitch) {
    requireQtsCatalogues();
    {
        QtCatalogue catalogue(manager);
        EXPECT_FALSE(catalogue.installed());
        manager.setCurrentLanguageId(kLangHungarian);
        EXPECT_TRUE(catalogue.installed());
        EXPECT_EQ(yesButton(), "&Igen");
        manager.setCurrentLanguageId(1031);
        EXPECT_EQ(yesButton(), "&Ja");
        // A language that Qt has no catalogue for leaves Qt in English, not in the last one.
        manager.setCurrentLanguageId(1061);
        EXPECT_FALSE(catalogue.installed());
        EXPECT_EQ(yesButton(), "&Yes");
        manager.setCurrentLanguageId(kLangHungarian);
        manager.setCurrentLanguageId(kLangEnglishUs);
        EXPECT_FALSE(catalogue.installed());
        EXPECT_EQ(yesButton(), "&Yes");
        manager.setCurrentLanguageId(kLangHungarian);
        EXPECT_EQ(yesButton(), "&Igen");
    }
    // The switch takes its catalogue along when it goes.
    EXPECT_EQ(yesButton(), "&Yes");
    // One made while the language is Hungarian installs the catalogue at once.
    QtCatalogue later(manager);
    EXPECT_TRUE(later.installed());
    EXPECT_EQ(yesButton(), "&Igen");
}

TEST_F(QtCatalogueTest, WithoutQtsCataloguesQtStaysEnglishAndNothingFails) {
    QTemporaryDir empty;
    QtCatalogue catalogue(manager, empty.path());
    manager.setCurrentLanguageId(kLangHungarian);
    EXPECT_FALSE(catalogue.installed());
    EXPECT_EQ(yesButton(), "&Yes");
    QtCatalogue nowhere(manager, QStringLiteral("/nonexistent/translations"));
    manager.setCurrentLanguageId(1031);
    EXPECT_FALSE(nowhere.installed());
    EXPECT_EQ(yesButton(), "&Yes");
}

}  // namespace
