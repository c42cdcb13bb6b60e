/*
 * Drives the main window through its whole format workflow against the fixture's fake drives,
 * dialogs, format library, clock and configuration, and checks what each step leaves behind.
 * FormatWindowTest's helper walks Start, Formatting, a typed label and "Format Disk", and the fake
 * library plays its script of progress, output and finish steps within that click while letting
 * queued window events through, so zero-interval timers set beforehand fire during the run.
 * Timer1Timer is called by hand wherever a test needs the tick that turns the Finish or Aborting
 * page into its conclusion button. Tests that loop reset the window and call start() again, so
 * fixture settings changed between passes shape the next window.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/log_files.h"
#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
#include "main_window_fixture.h"
#include "window/wait_animation.h"

namespace calvora::window::testing {
namespace {

namespace fs = std::filesystem;
using Nav = TfrmMain::NavItem;
using platform::fake::CallbackStep;

class FormatWindowTest : public MainWindowTest {
protected:
    // Start -> Formatting, a label typed, and "Format Disk".
    void formatWithLabel(const char* label) {
        // Start, then Formatting, reaches the Formatter page from whatever page the previous run
        // left open, such as the Report page after "btnConclusion".
        clickNav(Nav::Start);
        clickNav(Nav::Formatting);
        auto* edit = child<QLineEdit>("VolumeLabel");
        // keyClicks types at the cursor, so without the clear any text already in the box would
        // stay in front of the new label.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(label));
        click("doFrmtDsk");
    }
    // The Report page's memo; report() is frmInfo's log, which the conclusion is expected to copy
    // into it.
    QString memo() const { return child<QPlainTextEdit>("Log")->toPlainText(); }
    QString report() const { return frmInfo->Log()->toPlainText(); }
    bool enabled(const char* name) const { return child<QWidget>(name)->isEnabled(); }
    bool shown(const char* name) const { return child<QWidget>(name)->isVisible(); }
    // Built from the fixture clock's date, so it names the same day log the window writes for this
    // run.
    std::string dayLogName() const { return app::dayLogName(clock.date); }
};

// Where the platform cannot compress a volume, the check box says so instead of pretending;
// where it can, picking NTFS enables it as before.
TEST_F(FormatWindowTest, EnableCompressionIsOfferedOnlyWhereThePlatformCanCompress) {
    for (bool available : {false, true}) {
        // Each pass builds a fresh window after setting the flag, so both passes check a window
        // made with its own value.
        window.reset();
        compressionAvailable = available;
        start();
        clickNav(Nav::Formatting);
        auto* box = child<QComboBox>("FileSystem");
        box->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt sends only for user picks, so it is
        // emitted by hand to take the user's path.
        emit box->activated(0);  // the user picks "NTFS"
        auto* compression = child<QCheckBox>("optEnableCompression");
        EXPECT_EQ(compression->isEnabled(), available);
        // The hint names ntfs-3g exactly where the box is disabled.
        EXPECT_EQ(compression->toolTip().contains("ntfs-3g"), !available)
            << compression->toolTip().toStdString();
    }
}

// The check for bad and fake capacity goes with either format: with Quick Format the library's
// probe is the check. The library learns the choice before each run. Where the library has no
// check, the box is not shown.
TEST_F(FormatWindowTest, TheCapacityCheckIsOfferedWithQuickAndFullFormat) {
    start();
    clickNav(Nav::Formatting);
    auto* check = child<QCheckBox>("optCheckCapacity");
    auto* quick = child<QCheckBox>("OptQuickFmt");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->text(), "Check for bad and fake capacity");

    // Quick Format is ticked before the check box, so the check's enabled state is read after
    // Quick Format could have greyed it.
    quick->setChecked(true);
    EXPECT_TRUE(check->isEnabled()) << "not greyed out by Quick Format";
    check->setChecked(true);
    EXPECT_TRUE(window->grab().save(
        QStringLiteral(CALVORA_SCREENSHOT_DIR "/formatter-quick-with-check.png")));
    formatWithLabel("quick");
    // capacityCheck.chosen is what the library was told before this run.
    EXPECT_EQ(capacityCheck.chosen, true) << "the probe is the quick format's check";
    // The tick and the conclusion bring the window to the Report page with the navigation
    // unlocked, which the next formatWithLabel needs for its navigation clicks.
    window->Timer1Timer();
    click("btnConclusion");

    check->setChecked(false);
    formatWithLabel("unchecked");
    EXPECT_EQ(capacityCheck.chosen, false);
    window->Timer1Timer();
    click("btnConclusion");

    quick->setChecked(false);
    check->setChecked(true);
    EXPECT_TRUE(check->isEnabled());
    formatWithLabel("full");
    EXPECT_EQ(capacityCheck.chosen, true);

    // A new window built with capacityCheckOffered false must hide the box altogether.
    window.reset();
    capacityCheckOffered = false;
    start();
    clickNav(Nav::Formatting);
    EXPECT_FALSE(child<QCheckBox>("optCheckCapacity")->isVisible());
}

TEST_F(FormatWindowTest, RunsThatStopBeforeTheFormatTouchNeitherTheDriveNorTheConfiguration) {
    struct Case {
        const char* name;
        std::function<void(FormatWindowTest&)> arrange;
        const char* label;
        // Answers are taken in order by the question boxes the case raises; an empty deque means
        // no question is expected.
        std::deque<bool> answers;
        // The last box the case must show; empty means any warning will do, as for the swapped
        // stick.
        QString box;
    };
    const Case cases[] = {
        {"no drive",
         [](FormatWindowTest& t) { t.volumes.drives.clear(); },
         "DEMO",
         {},
         "warning: USB device no connecting!"},
        {"blank label",
         nullptr,
         "   ",
         {},
         "information: Specify volume label to format a data medium!"},
        {"confirmation refused",
         nullptr,
         "DEMO",
         {false},
         "question: Information: All Data on the device will be lost !\n"
         "Do you want to proceed with this format?"},
        {"a label FAT32 cannot hold, refused before the question",
         nullptr,
         "A*B",
         {},
         "information: A FAT32 volume label cannot hold the character \"*\"!"},
        {"stick swapped while the question was open",
         [](FormatWindowTest& t) {
             // Runs while the confirmation is open: with a new serial, the drive that gets the
             // "yes" is no longer the stick that was asked about.
             t.dialogs.whileOpen = [&t] { t.identities.drives['E'].serial = "another"; };
         },
         "DEMO",
         {true},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drive E is added again on every pass because the "no drive" case clears the list.
        volumes.add('E', u"DATA", u"FAT32", 64 * 1024 * 1024, 60 * 1024 * 1024);
        identities.drives['E'].serial = "1234-ABCD";
        if (c.arrange) {
            c.arrange(*this);
        }
        start();
        dialogs.shown.clear();
        dialogs.answers = c.answers;
        formatWithLabel(c.label);

        ASSERT_FALSE(dialogs.shown.empty());
        if (!c.box.isEmpty()) {
            EXPECT_EQ(dialogs.shown.back(), c.box);
        } else {
            EXPECT_TRUE(dialogs.shown.back().startsWith("warning: "))
                << dialogs.shown.back().toStdString();
        }
        // None of the cases may reach the library or record a LastApply, and each leaves the
        // Formatter page usable.
        EXPECT_TRUE(library.formatExCalls.empty());
        EXPECT_EQ(configValue("LastApply", "LA"), "<missing>");
        EXPECT_EQ(window->activePage(), TfrmMain::TabSheet2);
        EXPECT_TRUE(enabled("doFrmtDsk"));
        EXPECT_TRUE(enabled("panLeft"));
        // The hook is cleared with the window so the swap cannot leak into a later case.
        window.reset();
        dialogs.whileOpen = nullptr;
    }
}

TEST_F(FormatWindowTest, NoDriveBeepsAndSwitchesTheDriveListsUpdatingOn) {
    volumes.drives.clear();
    start();
    auto* box = child<drives::Tdorvdrivescombox>("DriveBox");
    // Turned off first so the test can see the no-drive path switch it back on.
    box->setAutoUpdate(false);
    formatWithLabel("DEMO");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(box->AutoUpdate());
}

TEST_F(FormatWindowTest, ASuccessfulRunGoesFromFinishThroughTheTimerToTheReport) {
    start();
    formatWithLabel("demo");

    ASSERT_EQ(library.formatExCalls.size(), 1u);
    // The typed "demo" is stored and shown upper-cased as "DEMO".
    EXPECT_EQ(child<QLineEdit>("VolumeLabel")->text(), "DEMO");
    EXPECT_EQ(configValue("USB Format Disk", "Disk"), "E");
    EXPECT_EQ(configValue("USB Format Disk", "DiskName"), "DEMO");
    // Both stamps join the fixture clock's date and time with one space.
    EXPECT_EQ(configValue("USB Format Disk", "DateTime"), clock.date + " " + clock.time);
    EXPECT_EQ(configValue("LastApply", "LA"), clock.date + " " + clock.time);

    // Waiting: the Finish page with its animation, the navigation still locked.
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet5);
    EXPECT_TRUE(enabled("doFrmtDsk"));
    EXPECT_FALSE(enabled("doAbort"));
    EXPECT_FALSE(enabled("panLeft"));
    EXPECT_FALSE(shown("btnConclusion"));
    auto* animation = child<TWaitAnimation>("RxGIFAnimator1");
    EXPECT_TRUE(animation->Animate());
    EXPECT_TRUE(shown("RxGIFAnimator1"));
    EXPECT_EQ(child<QProgressBar>("PBar")->value(), 0);
    // The report and the day log already exist on the Finish page, before the conclusion.
    EXPECT_FALSE(report().isEmpty());
    EXPECT_TRUE(fs::exists(logLocation.logFolder() + dayLogName()));

    // Concluding: the next tick shows the button and stops the animation; the built-in
    // language sets the 10-second interval.
    EXPECT_EQ(window->timer().interval(), 30000);
    window->Timer1Timer();
    EXPECT_TRUE(shown("btnConclusion"));
    EXPECT_FALSE(animation->Animate());
    EXPECT_FALSE(shown("RxGIFAnimator1"));
    EXPECT_EQ(window->timer().interval(), 10000);

    // Report: the day log in the memo, the navigation free again.
    click("btnConclusion");
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet3);
    // Compared trimmed, so only leading and trailing whitespace may differ.
    EXPECT_EQ(memo().trimmed(), report().trimmed());
    EXPECT_TRUE(memo().contains("Finished : OK")) << memo().toStdString();
    EXPECT_TRUE(enabled("panLeft"));
}

// exFAT comes after the three the box has always had, so the indexes config.ini holds keep
// their meaning; it reaches the library by the name the library knows.
TEST_F(FormatWindowTest, ExFatIsOfferedAfterFat32AndFormatsAsExFat) {
    start();
    auto* box = child<QComboBox>("FileSystem");
    // Index 0 is NTFS, 2 FAT32 and 3 exFAT, so a saved index keeps naming the same file system.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), "NTFS");
    EXPECT_EQ(box->itemText(2), "FAT32");
    EXPECT_EQ(box->itemText(3), "exFAT");
    // As the user picks it.
    box->setCurrentIndex(3);
    emit box->activated(3);
    formatWithLabel("stick");
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    // The library gets "EXFAT", while config.ini keeps the index "3".
    EXPECT_EQ(library.formatExCalls[0].fileSystemName, u"EXFAT");
    EXPECT_EQ(configValue("FileSystem", "FS"), "3");
    EXPECT_FALSE(enabled("optEnableCompression")) << "compression is for NTFS alone";
}

TEST_F(FormatWindowTest, TheTimersIntervalFollowsTheLanguageIndex) {
    // The file adds a second entry to the language box, giving the cases an index other than the
    // built-in one.
    tree.files[location.programFolder() + "languages/magyar.lng"] =
        "LANGID=1038\n[frmMain]\n1=Indítás\n";
    start();
    auto* languageBox = child<QComboBox>("cbLanguage");
    ASSERT_EQ(languageBox->count(), 2);
    struct Case {
        int index;
        int before;
        int after;
    };
    // Index 0 turns 30000 into 10000 and index 1 turns 10000 into 30000; the -1 case starts at
    // 10000, so it shows only that no selection ends at 10000.
    for (const Case& c : {Case{0, 30000, 10000}, Case{1, 10000, 30000}, Case{-1, 10000, 10000}}) {
        SCOPED_TRACE(c.index);
        window->timer().setInterval(c.before);
        languageBox->setCurrentIndex(c.index);
        window->Timer1Timer();
        EXPECT_EQ(window->timer().interval(), c.after);
    }
}

TEST_F(FormatWindowTest, AFailedFormatShowsTheFailureTextAndTheFinishPage) {
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    start();
    formatWithLabel("DEMO");
    // A run that finishes with false leaves this caption and still ends on the Finish page.
    EXPECT_EQ(child<controls::Tdorvlabel>("lblprogress")->Caption(), "Format Disk Failed ...");
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet5);
}

TEST_F(FormatWindowTest, TheFailureTextFollowsTheChosenLanguage) {
    tree.files[location.programFolder() + "languages/magyar.lng"] =
        "LANGID=1038\n[frmMain]\n1=Ind\xedt\xe1s\n[$CONSTANTS]\n"
        "sFormatDiskFailed=A lemez form\xe1z\xe1sa sikertelen ...\n";
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    // A Hungarian system starts in Hungarian.
    systemLanguage.defaultLangId = 1038;
    start();
    formatWithLabel("DEMO");
    EXPECT_EQ(child<controls::Tdorvlabel>("lblprogress")->Caption(),
              QString::fromUtf8("A lemez form\xc3\xa1z\xc3\xa1sa sikertelen ..."));
}

TEST_F(FormatWindowTest, AnAbortConfirmedDuringTheRunEndsOnTheAbortingPage) {
    library.script = {CallbackStep::progress(10), CallbackStep::progress(20),
                      CallbackStep::progress(30), CallbackStep::finished(true)};
    start();
    // The click on Abort waits in the queue until the run lets window events through.
    QTimer::singleShot(0, window.get(), [this] { click("doAbort"); });
    // The first "yes" answers the format confirmation and the second the abort question, in the
    // order they are shown.
    dialogs.answers = {true, true};
    formatWithLabel("DEMO");

    EXPECT_EQ(dialogs.shown.back(), "question: Information: Are you sure, you want to abort?");
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet4);
    // The conclusion button stays hidden until the next tick.
    EXPECT_FALSE(shown("btnAbortConclusion"));
    window->Timer1Timer();
    EXPECT_TRUE(shown("btnAbortConclusion"));
    click("btnAbortConclusion");
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet3);
}

TEST_F(FormatWindowTest, ADriveInUseEndsAsAFailedFormatWithTheEnginesMessage) {
    volumes.drives['E'].inUse = true;
    start();
    formatWithLabel("DEMO");
    // The drive in use stops the run before any library call, yet it ends on the Finish page like
    // a failed format.
    EXPECT_TRUE(library.formatExCalls.empty());
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet5);
    const QStringList lines = report().split('\n');
    // The report then ends with the file system line.
    EXPECT_TRUE(lines.back().startsWith("File System  : ")) << report().toStdString();
    EXPECT_EQ(child<controls::Tdorvlabel>("lblprogress")->Caption(), "Drive In Use : E:\\");
    EXPECT_TRUE(enabled("doFrmtDsk"));
    EXPECT_FALSE(enabled("doAbort"));
}

TEST_F(FormatWindowTest, ClosingDuringARunKeepsTheWindowUntilTheFormatHasEnded) {
    library.script = {CallbackStep::progress(10), CallbackStep::progress(20),
                      CallbackStep::progress(30), CallbackStep::progress(40),
                      CallbackStep::finished(true)};
    start();
    auto* bar = child<QProgressBar>("PBar");
    auto* line = child<controls::Tdorvlabel>("lblprogress");
    // The close box is clicked while the bar stands at 20%.
    bool closeAsked = false;
    bool visibleAfterClose = false;
    QString lineAfterClose;
    int highestAfterClose = 0;
    QTimer watch;
    watch.setInterval(0);
    // Fires whenever the run lets events through: the first time the bar stands at 20 it asks to
    // close once, and after that it records the highest value the bar reaches.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closeAsked) {
            highestAfterClose = std::max(highestAfterClose, bar->value());
        } else if (bar->value() == 20) {
            closeAsked = true;
            window->close();
            visibleAfterClose = window->isVisible();
            lineAfterClose = line->Caption();
        }
    });
    watch.start();
    formatWithLabel("DEMO");
    watch.stop();

    ASSERT_TRUE(closeAsked);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(lineAfterClose, "The window closes when the format is done.");
    // 40 is the last progress step of the script, so the run went on to its end after the close.
    EXPECT_EQ(highestAfterClose, 40);
    // Every step played and none was stopped by the callback: the close did not abort the format.
    EXPECT_EQ(library.stepsPlayed, library.script.size());
    EXPECT_FALSE(library.stoppedByCallback);
    // Then it closes as a close does, with this run's day log copied onto the stick.
    EXPECT_FALSE(window->isVisible());
    // The copy lies in the drive log folder under the stick's root, under the same day log name.
    const std::string copied = stickRoot + std::string(app::kDriveLogFolder) + "/" + dayLogName();
    std::ifstream copy(copied);
    const std::string text((std::istreambuf_iterator<char>(copy)), {});
    EXPECT_NE(text.find("Finished : OK"), std::string::npos) << copied;
    EXPECT_EQ(configValue("LastChoice", "License"), "1");
}

TEST_F(FormatWindowTest, EveryWayOfClosingCopiesTheLogsToTheSelectedDrive) {
    struct Case {
        const char* name;
        bool exitItem;
        bool answer;
        bool stillOpen;
    };
    for (const Case& c :
         {Case{"close box", false, false, false}, Case{"Exit, Yes", true, true, false},
          Case{"Exit, No", true, false, true}}) {
        SCOPED_TRACE(c.name);
        // The stick folder is emptied on each pass so the checks below see only this pass's
        // copies.
        fs::remove_all(stickRoot);
        fs::create_directories(stickRoot);
        dialogs.answers.clear();
        start();
        formatWithLabel("DEMO");
        // The tick and conclusion unlock the navigation, which the Exit item needs.
        window->Timer1Timer();
        click("btnConclusion");
        // Read by the Exit question; "Exit, No" keeps the window open.
        dialogs.answers = {c.answer};
        if (c.exitItem) {
            clickNav(Nav::Exit);
        } else {
            window->close();
        }
        EXPECT_EQ(window->isVisible(), c.stillOpen);
        // The logs are on the stick in every case, "Exit, No" included.
        EXPECT_TRUE(fs::exists(stickRoot + std::string(app::kDriveLogFolder) + "/" + dayLogName()));
        EXPECT_TRUE(fs::exists(stickRoot + std::string(app::kDriveProgramLogFolder) + "/" +
                               std::string(app::kProgramLogName)));
        EXPECT_EQ(configValue("LastChoice", "License"), "1");
        window.reset();
    }
}

}  // namespace
}  // namespace calvora::window::testing
