// The main window's drive list: what it offers and what it selects at start.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "drives/Tdorvdrivescombox.h"
#include "drives/drive_types.h"
#include "main_window_fixture.h"

namespace calvora::window::testing {
namespace {

using platform::DriveTypeCode;

class DriveBoxWindowTest : public MainWindowTest {
protected:
    void addDrive(char letter, DriveTypeCode type) {
        volumes.add(letter, u"DISK", u"NTFS", 64 * 1024 * 1024, 60 * 1024 * 1024).type = type;
    }
    drives::Tdorvdrivescombox* box() const { return child<drives::Tdorvdrivescombox>("DriveBox"); }
    QString listed() const {
        QString letters;
        for (int i = 0; i < box()->count(); ++i) {
            letters += box()->itemText(i);
        }
        return letters;
    }
    void formatWithLabel(const char* label) {
        window->RzGroup2Items0Click();
        QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QString::fromLatin1(label));
        click("doFrmtDsk");
    }
};

TEST_F(DriveBoxWindowTest, OnlyRemovableRemoteAndRamDrivesAreOffered) {
    // C a fixed disk, D a CD drive, E the fixture's stick, N a network drive, R a RAM disk.
    addDrive('C', DriveTypeCode::Fixed);
    addDrive('D', DriveTypeCode::CdRom);
    addDrive('N', DriveTypeCode::Remote);
    addDrive('R', DriveTypeCode::RamDisk);
    start();
    EXPECT_EQ(box()->ViewDrivesType(), drives::kFormattableDrivesType.toByte());
    EXPECT_EQ(listed(), "ENR");
    EXPECT_EQ(box()->Drive(), QChar('E'));

    // A letter that is not listed cannot be selected, so "Format Disk" formats the stick.
    box()->setDrive(QChar('C'));
    EXPECT_EQ(box()->Drive(), QChar('E'));
    formatWithLabel("DEMO");
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, u"E:\\");
}

TEST_F(DriveBoxWindowTest, WithOnlyAFixedDiskAndACdDriveNothingCanBeFormatted) {
    volumes.drives.clear();
    addDrive('C', DriveTypeCode::Fixed);
    addDrive('D', DriveTypeCode::CdRom);
    start();
    EXPECT_EQ(box()->count(), 0);
    EXPECT_EQ(box()->currentIndex(), -1);
    formatWithLabel("DEMO");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(dialogs.shown.back(), "warning: USB device no connecting!");
    EXPECT_TRUE(library.formatExCalls.empty());
}

TEST_F(DriveBoxWindowTest, TheStoredDriveIIsSelectedAtStartWhenItIsListed) {
    struct Case {
        const char* name;
        DriveTypeCode typeOfI;
        QChar selected;
    };
    for (const Case& c : {Case{"I a stick", DriveTypeCode::Removable, 'I'},
                          Case{"I a fixed disk", DriveTypeCode::Fixed, 'E'}}) {
        SCOPED_TRACE(c.name);
        addDrive('I', c.typeOfI);
        start();
        EXPECT_EQ(box()->Drive(), c.selected);
        EXPECT_EQ(box()->currentText(), QString(c.selected));
        window.reset();
    }
}

TEST_F(DriveBoxWindowTest, PickingAnyDriveButTheFirstSwitchesUpdatingOn) {
    addDrive('I', DriveTypeCode::Removable);
    start();
    for (const auto& [letter, updating] : {std::pair{'E', false}, std::pair{'I', true}}) {
        SCOPED_TRACE(letter);
        box()->setAutoUpdate(false);
        box()->setDrive(QChar(letter));
        EXPECT_EQ(box()->AutoUpdate(), updating);
    }
}

TEST_F(DriveBoxWindowTest, TheFirstPaintWaitsForNoDriveAndNoUpdateCheck) {
    addDrive('I', DriveTypeCode::Removable);
    create();
    window->show();  // FormShow has run; nothing has been painted yet
    const auto offered = [this] {
        return std::count(services.calls.begin(), services.calls.end(), "OfferUpdateEnglish");
    };
    EXPECT_EQ(volumes.logicalDrivesReads, 0);
    EXPECT_FALSE(notifications.subscribed());
    EXPECT_EQ(offered(), 0);
    EXPECT_EQ(box()->currentIndex(), -1);

    // Once painted: the list with its stored drive, the watcher, then the update offer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->startedUp(); }, 10000));
    EXPECT_EQ(listed(), "EI");
    EXPECT_EQ(box()->Drive(), QChar('I'));
    EXPECT_TRUE(notifications.subscribed());
    EXPECT_EQ(offered(), 1);

    // A volume that arrives now is listed.
    addDrive('K', DriveTypeCode::Removable);
    notifications.send({platform::kDbtDeviceArrival, platform::kDbtDevtypVolume, 1u << 10, {}});
    EXPECT_EQ(listed(), "EIK");
    EXPECT_EQ(box()->Drive(), QChar('I'));
}

}  // namespace
}  // namespace calvora::window::testing
