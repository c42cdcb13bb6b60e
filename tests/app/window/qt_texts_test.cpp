#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "main_window_fixture.h"
#include "settings/widgets/qt_catalogue.h"
#include "window/window_dialogs.h"

namespace calvora::window::testing {
namespace {

// The texts of the buttons of the program's own Yes/No box as the user sees them; the box is
// answered No.
QStringList buttonsOfTheQuestionBox() {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No}) {
            QAbstractButton* button = box->button(which);
            texts << (button != nullptr ? button->text() : QStringLiteral("-"));
        }
        box->button(QMessageBox::No)->click();
    });
    QtWindowDialogs dialogs;
    dialogs.question(QStringLiteral("Are you sure, you want to close the application?"),
                     QStringLiteral("Calvora"));
    return texts;
}

class QtTextsTest : public MainWindowTest {
protected:
    void SetUp() override {
        if (!QFile::exists(settings::widgets::QtCatalogue::qtTranslationsFolder() +
                           QStringLiteral("/qtbase_hu.qm"))) {
            GTEST_SKIP() << "Qt's Hungarian catalogue (Debian qt6-translations-l10n) is missing";
        }
        const char* source = std::getenv("CALVORA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        QFile file(QString::fromLocal8Bit(source) + "/resources/languages/magyar.lng");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        tree.files[location.programFolder() + "languages/magyar.lng"] =
            file.readAll().toStdString();
    }
    void pickLanguage(int index) {
        child<QComboBox>("cbLanguage")->setCurrentIndex(index);
        window->cbLanguageChange();
    }
};

TEST_F(QtTextsTest, TheStandardButtonsFollowTheLanguageBothWays) {
    start();
    EXPECT_EQ(buttonsOfTheQuestionBox(), QStringList({"&Yes", "&No"}));
    pickLanguage(1);
    EXPECT_EQ(buttonsOfTheQuestionBox(), QStringList({"&Igen", "&Nem"}));
    pickLanguage(0);
    EXPECT_EQ(buttonsOfTheQuestionBox(), QStringList({"&Yes", "&No"}));
}

// A Hungarian system starts in Hungarian: the boxes do so from the first one.
TEST_F(QtTextsTest, AWindowStartedInHungarianHasHungarianButtons) {
    systemLanguage.defaultLangId = 1038;
    start();
    EXPECT_EQ(buttonsOfTheQuestionBox(), QStringList({"&Igen", "&Nem"}));
    // The window's catalogue goes with it.
    window.reset();
    EXPECT_EQ(buttonsOfTheQuestionBox(), QStringList({"&Yes", "&No"}));
}

}  // namespace
}  // namespace calvora::window::testing
