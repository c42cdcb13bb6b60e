// What a full format shows while it runs, and what the Finish page offers after it.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "controls/dorvlabel.h"
#include "main_window_fixture.h"

namespace calvora::window::testing {
namespace {

using platform::fake::CallbackStep;

class FormatFinishWindowTest : public MainWindowTest {
protected:
    void save(const QString& name) {
        QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
        const QString file = QStringLiteral(CALVORA_SCREENSHOT_DIR "/%1.png").arg(name);
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }
    void formatDemo() {
        window->RzGroup2Items0Click();
        child<QLineEdit>("VolumeLabel")->clear();
        QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QStringLiteral("demo"));
        click("doFrmtDsk");
    }
    QString progressCaption() const {
        return child<controls::Tdorvlabel>("lblprogress")->Caption();
    }
};

TEST_F(FormatFinishWindowTest, AFullFormatShowsSpeedAndTimeLeftUnderTheProgressBar) {
    // A 16 GB stick, 10 % a second: 1600 MB/s, and at 30 % 7 s left.
    identities.drives['E'].sizeBytes = 16'000'000'000;
    library.script = {CallbackStep::progress(0),  CallbackStep::progress(10),
                      CallbackStep::progress(20), CallbackStep::progress(30),
                      CallbackStep::progress(31), CallbackStep::finished(true)};
    start();
    QString whileRunning;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (child<QProgressBar>("PBar")->value() == 30 && whileRunning.isEmpty()) {
            whileRunning = progressCaption();
            save(QStringLiteral("run-estimate"));
        }
    });
    watch.start();
    child<QWidget>("FileSystem")->setProperty("currentIndex", 0);  // NTFS: a full format
    formatDemo();
    watch.stop();
    EXPECT_EQ(whileRunning, QStringLiteral("1600.0 MB/s, less than a minute left"));
    // Gone with the run; a successful run leaves the label as it was.
    EXPECT_EQ(progressCaption(), QStringLiteral("  "));
}

TEST_F(FormatFinishWindowTest, TheFinishPageOffersSafelyRemoveAndSaysWhatCameOfIt) {
    start();
    formatDemo();
    auto* safelyRemove = child<QPushButton>("btnSafelyRemove");
    ASSERT_TRUE(safelyRemove->isVisible());
    EXPECT_EQ(safelyRemove->text(), QStringLiteral("Safely remove"));
    window->Timer1Timer();
    save(QStringLiteral("finish-safely-remove"));

    click("btnSafelyRemove");
    powerOff.answer = {false, "/dev/loop3 is not a USB drive"};
    click("btnSafelyRemove");
    EXPECT_EQ(powerOff.requests, (std::vector<char>{'E', 'E'}));
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2],
              QStringLiteral("information: Drive E: can be removed now."));
    EXPECT_EQ(dialogs.shown.back(),
              QStringLiteral(
                  "information: Drive E: cannot be powered off: /dev/loop3 is not a USB drive."));
}

// Told on the desktop only when the user looks elsewhere.
TEST_F(FormatFinishWindowTest, TheEndOfARunIsToldOnTheDesktopWhenTheWindowIsNotActive) {
    start();
    window->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(window->isActiveWindow());
    formatDemo();
    EXPECT_TRUE(notices.shown.empty());

    // The user has gone to another window.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(window->isActiveWindow());
    formatDemo();
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    formatDemo();
    EXPECT_EQ(notices.shown, (std::vector<QString>{
                                 QStringLiteral("Calvora: The format of drive E: is done."),
                                 QStringLiteral("Calvora: The format of drive E: has failed.")}));
}

}  // namespace
}  // namespace calvora::window::testing
