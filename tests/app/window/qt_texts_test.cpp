/*
 * Checks that Qt's standard message-box buttons switch language together with the program. SetUp
 * copies the Hungarian language file from the source tree into the fixture's fake program folder,
 * and skips when Qt's own Hungarian catalogue file is absent. The tests change the language
 * through the combo box or the system language, then read the button texts from a freshly built
 * QMessageBox.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <cstdlib>

#include "main_window_fixture.h"
#include "settings/widgets/qt_catalogue.h"

namespace calvora::window::testing {
namespace {

// The texts of Qt's standard buttons in a message box opened now, as the window's boxes have
// them.
QStringList standardButtons() {
    // The box is never shown; it is built only so its buttons can be read in the current language.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Calvora"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QStringList texts;
    // Read in the same order as kEnglish and kHungarian are written.
    for (QMessageBox::StandardButton which :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
        texts << box.button(which)->text();
    }
    return texts;
}

// "OK" is the same in both lists.
const QStringList kEnglish = {"&Yes", "&No", "OK", "Cancel"};
const QStringList kHungarian = {"&Igen", "&Nem", "OK", QString::fromUtf8("M\xc3\xa9gse")};

class QtTextsTest : public MainWindowTest {
protected:
    void SetUp() override {
        // Without Qt's Hungarian catalogue there is nothing to switch to, so the test is skipped
        // instead of failing.
        if (!QFile::exists(settings::widgets::QtCatalogue::qtTranslationsFolder() +
                           QStringLiteral("/qtbase_hu.qm"))) {
            GTEST_SKIP() << "Qt's Hungarian catalogue (Debian qt6-translations-l10n) is missing";
        }
        // The source folder comes from the environment; if it is unset the test fails.
        const char* source = std::getenv("CALVORA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        QFile file(QString::fromLocal8Bit(source) + "/resources/languages/magyar.lng");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Placed in the fake file tree under the program folder so the window lists it as a
        // language.
        tree.files[location.programFolder() + "languages/magyar.lng"] =
            file.readAll().toStdString();
    }
    void pickLanguage(int index) {
        // Setting the index does not run the handler here, so cbLanguageChange is called
        // explicitly; index 1 is the Hungarian file.
        child<QComboBox>("cbLanguage")->setCurrentIndex(index);
        window->cbLanguageChange();
    }
};

TEST_F(QtTextsTest, TheStandardButtonsFollowTheLanguageBothWays) {
    start();
    EXPECT_EQ(standardButtons(), kEnglish);
    pickLanguage(1);
    EXPECT_EQ(standardButtons(), kHungarian);
    pickLanguage(0);
    EXPECT_EQ(standardButtons(), kEnglish);
}

// A Hungarian system starts in Hungarian: the boxes do so from the first one.
TEST_F(QtTextsTest, AWindowStartedInHungarianHasHungarianButtons) {
    // With this system language the window starts in Hungarian.
    systemLanguage.defaultLangId = 1038;
    start();
    EXPECT_EQ(standardButtons(), kHungarian);
    // The window's catalogue goes with it.
    window.reset();
    EXPECT_EQ(standardButtons(), kEnglish);
}

}  // namespace
}  // namespace calvora::window::testing
