// What a full format shows while it runs, and what the Finish page offers after it.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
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
    // The progress label's whole text: its caption, or its hint where the caption is cut.
    QString progressCaption() const {
        auto* line = child<controls::Tdorvlabel>("lblprogress");
        return line->toolTip().isEmpty() ? line->Caption() : line->toolTip();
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

// A refused run ends on the Finish page too, and the page says so: that it failed and why, in
// red, with no "Safely remove" as if the stick were ready, and no "please wait" after the end.
TEST_F(FormatFinishWindowTest, AFailedRunsFinishPageSaysItFailedAndWhy) {
    library.script = {CallbackStep::output("E: is in use by another program: nothing was written."),
                      CallbackStep::finished(false)};
    start();
    formatDemo();
    ASSERT_EQ(window->activePage(), TfrmMain::TabSheet5);
    auto* ended = child<QLabel>("lblfinishend");
    ASSERT_NE(ended, nullptr);
    const QString reason = QStringLiteral(
        "Format Disk Failed ... E: is in use by another program: nothing was written.");
    EXPECT_TRUE(ended->isVisible());
    EXPECT_EQ(ended->text(), QStringLiteral("The format of drive E: has failed.\n") + reason);
    EXPECT_EQ(progressCaption(), reason);
    EXPECT_EQ(ended->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(child<QWidget>("lblfinishsuccess")->isVisible());
    EXPECT_FALSE(child<QPushButton>("btnSafelyRemove")->isVisible());
    window->Timer1Timer();
    save(QStringLiteral("finish-failed"));
    EXPECT_TRUE(child<QPushButton>("btnConclusion")->isVisible());

    // The next run that succeeds says so, and offers "Safely remove" again.
    library.script = {CallbackStep::progress(100), CallbackStep::finished(true)};
    formatDemo();
    EXPECT_EQ(ended->text(), QStringLiteral("The format of drive E: is done."));
    EXPECT_NE(ended->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(child<QPushButton>("btnSafelyRemove")->isVisible());
}

// An abort that left a drive with a file system does not read as a failure.
TEST_F(FormatFinishWindowTest, AnAbortThatLeftAUsableDriveIsNoFailure) {
    library.script = {CallbackStep::progress(10), CallbackStep::progress(20),
                      CallbackStep::finished(true)};
    start();
    QTimer abort;
    abort.setInterval(0);
    QObject::connect(&abort, &QTimer::timeout, [&] {
        if (child<QProgressBar>("PBar")->value() == 10) {
            abort.stop();
            window->findChild<QPushButton*>("doAbort")->click();
        }
    });
    abort.start();
    formatDemo();
    ASSERT_EQ(window->activePage(), TfrmMain::TabSheet4);
    EXPECT_EQ(progressCaption(), QStringLiteral("Drive E: holds a usable FAT32 file system."));
    EXPECT_NE(child<controls::Tdorvlabel>("lblprogress")->ForegroundColor(), QColor(Qt::red));
    EXPECT_EQ(child<QLabel>("lblabortend")->text(),
              QStringLiteral("The format of drive E: was aborted.\n"
                             "Drive E: holds a usable FAT32 file system."));
    save(QStringLiteral("aborting-usable"));
}

// "Safely remove" took the stick away: closing writes the logs onto no other drive the list
// has selected since.
TEST_F(FormatFinishWindowTest, AfterSafelyRemoveClosingWritesNoLogsOntoAnotherDrive) {
    volumes.add('F', u"OTHER", u"FAT32", 64 * 1024 * 1024, 60 * 1024 * 1024);
    const std::string other = temp.path().toStdString() + "/other/";
    localFiles.createFolder(other);
    driveRoots.roots['F'] = other;
    start();
    auto* driveBox = child<drives::Tdorvdrivescombox>("DriveBox");
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "still in");
        driveBox->setDrive(QLatin1Char('E'));
        formatDemo();
        if (removed) {
            click("btnSafelyRemove");
        }
        driveBox->setDrive(QLatin1Char('F'));
        ASSERT_EQ(driveBox->Drive(), QLatin1Char('F'));
        dialogs.answers = {false};  // Exit answered No: the logs are copied before the question
        window->RzGroup5Items0Click();
        EXPECT_EQ(localFiles.folderExists(other + "$LOG$.DIR"), !removed);
        EXPECT_EQ(localFiles.folderExists(other + "$CLVRA$.DIR"), !removed);
        std::filesystem::remove_all(other + "$LOG$.DIR");
        std::filesystem::remove_all(other + "$CLVRA$.DIR");
    }
}

}  // namespace
}  // namespace calvora::window::testing
