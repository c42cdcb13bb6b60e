// "Use the whole stick" on the Formatter page: offered only while the selected drive holds
// something other than one volume filling it (which the drive list marks), and passed on to
// the format library with the run.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "drives/Tdorvdrivescombox.h"
#include "main_window_fixture.h"

namespace calvora::window::testing {
namespace {

using Nav = TfrmMain::NavItem;

class WholeStickWindowTest : public MainWindowTest {
protected:
    WholeStickWindowTest() {
        // F: a stick that once held a live system, E: (the fixture's) an ordinary one.
        volumes.add('F', u"UBUNTU", u"iso9660", -1, -1);
        layouts.layouts['F'] = "an ISO 9660 image on the whole disk";
        identities.drives['F'] = {"/dev/sdy", "5678-EF01", 4096ll * 1024 * 1024};
    }

    drives::Tdorvdrivescombox* driveBox() const {
        return child<drives::Tdorvdrivescombox>("DriveBox");
    }
    QCheckBox* wholeStick() const { return child<QCheckBox>("optWholeStick"); }
    void pick(char letter) { driveBox()->setDrive(QLatin1Char(letter)); }
    // The choices of one run: a label, the file system, and "Format Disk".
    void formatWithLabel(const char* label) {
        auto* edit = child<QLineEdit>("VolumeLabel");
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(label));
        click("doFrmtDsk");
    }
};

TEST_F(WholeStickWindowTest, TheCheckBoxIsOfferedOnlyForAStickWithAnOddLayout) {
    start();
    clickNav(Nav::Formatting);
    struct Case {
        char letter;
        bool offered;
    };
    // F, E, F again: the box follows the selection both ways.
    for (const Case& c : {Case{'F', true}, Case{'E', false}, Case{'F', true}}) {
        SCOPED_TRACE(c.letter);
        pick(c.letter);
        EXPECT_EQ(wholeStick()->isVisible(), c.offered);
    }
    EXPECT_TRUE(driveBox()->entryText('F').endsWith(
        QStringLiteral(" \u2013 an ISO 9660 image on the whole disk")))
        << driveBox()->entryText('F').toStdString();
    EXPECT_FALSE(driveBox()->entryText('E').contains(QChar(0x2013)))
        << driveBox()->entryText('E').toStdString();

    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    EXPECT_TRUE(
        window->grab().save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/formatter-whole-stick.png")));
}

TEST_F(WholeStickWindowTest, TheChoiceReachesTheLibraryAndIsNotCarriedToAnotherStick) {
    start();
    clickNav(Nav::Formatting);
    pick('F');
    wholeStick()->setChecked(true);
    formatWithLabel("LIVE");
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, u"F:\\");
    EXPECT_TRUE(library.formatExCalls[0].wholeStick);

    // Ticked for F, then E is picked: E is formatted as a volume, as always.
    window->Timer1Timer();
    click("btnConclusion");
    clickNav(Nav::Formatting);
    pick('E');
    EXPECT_FALSE(wholeStick()->isChecked());
    formatWithLabel("DATA");
    ASSERT_EQ(library.formatExCalls.size(), 2u);
    EXPECT_EQ(library.formatExCalls[1].root, u"E:\\");
    EXPECT_FALSE(library.formatExCalls[1].wholeStick);
}

// A stick whose layout became ordinary (given back whole by another program) loses the offer
// at the next drive event, and with it a ticked choice.
TEST_F(WholeStickWindowTest, TheOfferGoesWhenTheSticksLayoutBecomesOrdinary) {
    start();
    clickNav(Nav::Formatting);
    pick('F');
    wholeStick()->setChecked(true);
    layouts.layouts.erase('F');
    notifications.send({platform::kDbtDeviceArrival, platform::kDbtDevtypVolume, 1u << 5, {}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(wholeStick()->isVisible());
    formatWithLabel("LIVE");
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_FALSE(library.formatExCalls[0].wholeStick);
}

// The drop-down refreshes the list without OnChange: a stick without the mark now behind the
// letter the box was ticked for is not given back whole.
TEST_F(WholeStickWindowTest, ARefreshThatFindsAnOrdinaryStickUnticksTheBox) {
    start();
    clickNav(Nav::Formatting);
    pick('F');
    wholeStick()->setChecked(true);
    layouts.layouts.erase('F');  // another stick, without the mark, under the same letter
    driveBox()->showPopup();
    driveBox()->hidePopup();
    EXPECT_FALSE(wholeStick()->isVisible());
    EXPECT_FALSE(wholeStick()->isChecked());
    formatWithLabel("DATA");
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_FALSE(library.formatExCalls[0].wholeStick);
}

// A long mark is cut neither in the list nor in the box's hint; the report wraps its long lines.
TEST_F(WholeStickWindowTest, LongMarksAndLongReportLinesAreShownWhole) {
    layouts.layouts['F'] = "an ISO 9660 image on the whole disk and 3 other partitions";
    start();
    clickNav(Nav::Formatting);
    pick('F');
    const QString whole = driveBox()->entryText('F');
    EXPECT_EQ(driveBox()->toolTip(), whole);
    driveBox()->showPopup();
    EXPECT_GE(driveBox()->view()->width(),
              driveBox()->view()->fontMetrics().horizontalAdvance(whole) + 20);
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    driveBox()->view()->window()->grab().save(
        QStringLiteral(CALVORA_SCREENSHOT_DIR "/drive-list-long-mark.png"));
    driveBox()->hidePopup();
    window->grab().save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/formatter-long-mark.png"));

    auto* log = child<QPlainTextEdit>("Log");
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
}  // namespace calvora::window::testing
