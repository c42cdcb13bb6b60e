/*
 * Saves pictures of the main window into CALVORA_SCREENSHOT_DIR for a person to look at: every
 * page plain and skinned, the stages of a format run, and the Hungarian window. Runs follow the
 * fake library's scripted callbacks, and Timer1Timer and the conclusion button are called to move
 * between stages. Each save() also checks that the grab has the window's client size.
 */
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "controls/dorvlabel.h"
#include "main_window_fixture.h"
#include "window/skin.h"

namespace calvora::window::testing {
namespace {

class ScreenshotTest : public MainWindowTest {
protected:
    void save(const QString& name) {
        // Created on every save so the folder exists whichever test runs first.
        QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
        const QString file = QStringLiteral(CALVORA_SCREENSHOT_DIR "/%1.png").arg(name);
        const QPixmap shot = window->grab();
        // The grab must match the client size constants exactly, so a layout that grows the window
        // fails here.
        EXPECT_EQ(shot.size(), QSize(TfrmMain::kClientWidth, TfrmMain::kClientHeight));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
    // Opens the Formatter page, types "demo" as the label and starts formatting.
    void formatDemo() {
        window->RzGroup2Items0Click();
        // Cleared first, since an earlier step may have left text there; without this the label
        // would become e.g. "demodemo".
        child<QLineEdit>("VolumeLabel")->clear();
        QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QStringLiteral("demo"));
        click("doFrmtDsk");
    }
    // The close box clicked while the format runs, saved as the user then sees the window.
    void closeDuringARun(const QString& name) {
        // The fake library reports 30 and 60 percent, then success.
        library.script = {platform::fake::CallbackStep::progress(30),
                          platform::fake::CallbackStep::progress(60),
                          platform::fake::CallbackStep::finished(true)};
        // A zero-interval timer fires on every pass of the event loop; when the bar reaches 60 it
        // closes the window and saves it. It is destroyed when this function returns, so it can
        // fire only while the run started by formatDemo runs the event loop.
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (child<QProgressBar>("PBar")->value() == 60) {
                watch.stop();
                window->close();
                save(name);
            }
        });
        watch.start();
        formatDemo();
    }
};

// Writes one PNG per page, plain and skinned, for a person to look at.
TEST_F(ScreenshotTest, EveryPageIsSavedAsAPicture) {
    start();
    auto* pages = child<QStackedWidget>("PageControl");
    // Each page is saved once plain and once with the skin, the skinned file named with "-skin".
    for (bool skinned : {false, true}) {
        window->skin().setActive(skinned);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            save(pages->widget(i)->objectName() + (skinned ? QStringLiteral("-skin") : QString()));
        }
    }
}

// The pages of a run as the user meets them.
TEST_F(ScreenshotTest, ARunIsSavedStepByStep) {
    start();
    window->RzGroup2Items0Click();
    QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QStringLiteral("demo"));
    // Running, as a progress event leaves it.
    child<QProgressBar>("PBar")->setValue(64);
    child<controls::Tdorvlabel>("lblpercent")->setCaption(QStringLiteral("64%"));
    child<QPushButton>("doFrmtDsk")->setEnabled(false);
    child<QPushButton>("doAbort")->setEnabled(true);
    child<QWidget>("panLeft")->setEnabled(false);
    save(QStringLiteral("run-1-formatting"));
    child<QPushButton>("doFrmtDsk")->setEnabled(true);
    child<QPushButton>("doAbort")->setEnabled(false);
    child<QWidget>("panLeft")->setEnabled(true);

    formatDemo();
    save(QStringLiteral("run-2-finish-waiting"));
    // Called directly to move from the waiting screen to the conclusion.
    window->Timer1Timer();
    save(QStringLiteral("run-3-finish-conclusion"));
    click("btnConclusion");
    save(QStringLiteral("run-4-report"));

    // A run that fails after 10 percent.
    library.script = {platform::fake::CallbackStep::progress(10),
                      platform::fake::CallbackStep::finished(false)};
    formatDemo();
    window->Timer1Timer();
    click("btnConclusion");
    // Back to the Formatter page, where the failure is shown.
    window->RzGroup2Items0Click();
    save(QStringLiteral("run-5-failed"));

    // A drive in use ends the run with the engine's message.
    volumes.drives['E'].inUse = true;
    formatDemo();
    window->Timer1Timer();
    click("btnConclusion");
    window->RzGroup2Items0Click();
    save(QStringLiteral("run-6-in-use"));
    volumes.drives['E'].inUse = false;

    closeDuringARun(QStringLiteral("run-7-closing"));
}

TEST_F(ScreenshotTest, TheHungarianWindowIsSavedToo) {
    // Set before start() so the window starts in Hungarian; the language file is copied as
    // QtTextsTest does.
    systemLanguage.defaultLangId = 1038;
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    QFile file(QString::fromLocal8Bit(source) + "/resources/languages/magyar.lng");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    tree.files[location.programFolder() + "languages/magyar.lng"] = file.readAll().toStdString();
    start();
    save(QStringLiteral("hu-home"));
    window->RzGroup2Items0Click();
    save(QStringLiteral("hu-formatter"));
    window->RzGroup3Items0Click();
    save(QStringLiteral("hu-settings"));
    // The finish page is shown by setting the stacked widget's index directly.
    child<QStackedWidget>("PageControl")->setCurrentIndex(TfrmMain::TabSheet5);
    save(QStringLiteral("hu-finish"));
    closeDuringARun(QStringLiteral("hu-closing"));
}

}  // namespace
}  // namespace calvora::window::testing
