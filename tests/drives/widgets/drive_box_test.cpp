// The drive box widget on fake drives, offscreen.
#include <QAbstractItemView>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "drives/Tdorvdrivescombox.h"
#include "platform/fake/fake_discovery.h"
#include "platform/fake/fake_volumes.h"

using calvora::drives::Tdorvdrivescombox;
using calvora::platform::DriveTypeCode;

// QtTest runs each private slot as a test and calls init before every one. The fake volumes and
// shell are rebuilt there, so tests never see each other's drives.
class DriveBoxTest : public QObject {
    Q_OBJECT

private:
    calvora::platform::fake::FakeVolumes volumes;
    calvora::platform::fake::FakeDriveShell shell;

    // Expectations such as CDEIZ show that each item's own text is only the drive letter; the
    // composed text comes from entryText.
    static QString items(const Tdorvdrivescombox& box) {
        QString letters;
        for (int i = 0; i < box.count(); ++i) {
            letters += box.itemText(i);
        }
        return letters;
    }

    // QVERIFY inside this helper ends only the helper when it fails, not the calling test slot.
    static void save(QWidget* widget, const QString& name) {
        const QString dir = qEnvironmentVariable("CALVORA_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(widget->grab().save(dir + "/" + name));
    }

private slots:
    void init() {
        volumes = {};
        shell = {};
        // add returns the volume, so its type can be set on the spot. The last argument is the
        // free space, which the reports print.
        volumes.add('C', u"System", u"NTFS", 1 << 30, 1 << 29).type = DriveTypeCode::Fixed;
        volumes.drives['D'].type = DriveTypeCode::CdRom;
        volumes.add('E', u"DATA", u"FAT32", 1 << 30, 1 << 29);
        volumes.add('I', u"", u"exFAT", 1 << 30, 1 << 29);
        volumes.add('Z', u"share", u"cifs", 1 << 30, 1 << 29).type = DriveTypeCode::Remote;
        shell.names["E:\\"] = u"DATA (E:)";
        shell.names["I:\\"] = u"USB Drive (I:)";
        shell.names["Z:\\"] = u"share (Z:)";
        shell.icons["Z:\\"] = "network-server";
    }

    void defaults() {
        Tdorvdrivescombox box(volumes, shell);
        QCOMPARE(box.property("AutoUpdate").toBool(), true);
        QCOMPARE(box.property("DisplayBrackets").toBool(), true);
        QCOMPARE(box.property("DisplayIcons").toBool(), true);
        QCOMPARE(box.property("DisplayLabel").toBool(), true);
        QCOMPARE(box.property("DisplaySysName").toBool(), true);
        QCOMPARE(box.property("IconsSize").toInt(), 0);
        QCOMPARE(box.property("TextCase").toInt(), 0);
        QCOMPARE(box.property("ViewDrivesType").toInt(), 0b01111100);
        QVERIFY(!box.isEditable());
        // As a native box's window, the list is made when it is first shown, not at creation.
        QCOMPARE(volumes.logicalDrivesReads, 0);
        QCOMPARE(box.count(), 0);
        box.show();
        QCOMPARE(items(box), QString("CDEIZ"));
        QCOMPARE(box.currentIndex(), 0);
    }

    void creatingAndRestylingAnUnmadeListReadsNoDrive() {
        Tdorvdrivescombox box(volumes, shell);
        QFont large = box.font();
        large.setPixelSize(30);
        box.setFont(large);
        // The restyle calls come before any list exists, so none of them reads the drives.
        box.setIconsSize(1);
        box.setDriveLayouts(nullptr);
        QCOMPARE(volumes.logicalDrivesReads, 0);
        // Setting a drive looks it up in the list, which makes it; restyling then refreshes it.
        box.setDrive(QChar('E'));
        QCOMPARE(box.Drive(), QChar('E'));
        const int reads = volumes.logicalDrivesReads;
        QVERIFY(reads > 0);
        box.setIconsSize(0);
        // Once the list exists, each restyle rescans once.
        QCOMPARE(volumes.logicalDrivesReads, reads + 1);
    }

    void mainWindowSettingsAndStoredDrive() {
        Tdorvdrivescombox box(volumes, shell);
        QSignalSpy changes(&box, &Tdorvdrivescombox::OnChange);
        box.setProperty("ViewDrivesType", 0b01010100);  // removable, remote, RAM
        // Setting the stored drive raises OnChange once, and Loaded raises it a second time.
        box.setProperty("Drive", QChar('I'));
        QCOMPARE(items(box), QString("EIZ"));
        QCOMPARE(changes.count(), 1);
        box.Loaded();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(box.Drive(), QChar('I'));
        QCOMPARE(box.currentIndex(), 1);

        // A refresh raises nothing and keeps I; without I the first entry is selected.
        box.UpdateDrives();
        volumes.drives.erase('I');
        box.UpdateDrives();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(box.Drive(), QChar('E'));
        QCOMPARE(box.currentIndex(), 0);

        // Not listed: ignored.
        box.setDrive(QChar('C'));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(box.Drive(), QChar('E'));
    }

    void dropDownRefreshesAndPickingRaisesOnChange() {
        Tdorvdrivescombox box(volumes, shell);
        box.setViewDrivesType(0b01010100);
        QSignalSpy changes(&box, &Tdorvdrivescombox::OnChange);
        QSignalSpy drops(&box, &Tdorvdrivescombox::OnDropDown);
        volumes.add('K', u"NEW", u"FAT32", 1 << 20, 1 << 20);
        box.show();
        // With AutoUpdate on, opening the popup rescans, so K appears and OnDropDown fires once.
        box.showPopup();
        QCOMPARE(items(box), QString("EIKZ"));
        QCOMPARE(drops.count(), 1);
        // Index 2 of EIKZ is K.
        emit box.activated(2);
        QCOMPARE(box.Drive(), QChar('K'));
        QCOMPARE(changes.count(), 1);
        box.hidePopup();

        // With AutoUpdate off, the popup keeps the stale list, so K stays listed though erased.
        box.setAutoUpdate(false);
        volumes.drives.erase('K');
        box.showPopup();
        QCOMPARE(items(box), QString("EIKZ"));
        box.hidePopup();
    }

    void heightsFollowIconSizeAndFont() {
        Tdorvdrivescombox box(volumes, shell);
        QFont small = box.font();
        small.setPixelSize(9);
        box.setFont(small);
        QVERIFY(QFontMetrics(small).height() + 1 < 18);
        // The entry height is the larger of a floor and the font height plus 1. The floor is 18
        // with icon size 0 and 34 with size 1; a 40-pixel font exceeds it.
        QCOMPARE(box.entryHeight(), 18);
        box.setIconsSize(1);
        QCOMPARE(box.entryHeight(), 34);

        QFont large = box.font();
        large.setPixelSize(40);
        box.setFont(large);
        QCOMPARE(box.entryHeight(), QFontMetrics(large).height() + 1);
    }

    void composedTextAndScreenshots() {
        Tdorvdrivescombox box(volumes, shell);
        box.setViewDrivesType(0b01111100);
        box.setDisplaySysName(false);
        // With the system name off, C gets its label in brackets while E gets none. TextCase 0
        // lower-cases and 1 upper-cases.
        QCOMPARE(box.entryText('E'), QString("e: "));
        QCOMPARE(box.entryText('C'), QString("c: [system]"));
        box.setTextCase(1);
        QCOMPARE(box.entryText('C'), QString("C: [SYSTEM]"));
        QVERIFY(!box.entryIcon('E').isNull());

        box.setDisplaySysName(true);
        box.setTextCase(0);
        box.setViewDrivesType(0b01010100);
        box.setDrive(QChar('E'));
        // The fixed width keeps the screenshots the same size from run to run.
        box.resize(237, box.height());
        box.show();
        save(&box, "drive-box-closed.png");
        box.showPopup();
        // The dropped list lives in its own window, which is what gets grabbed.
        QWidget* popup = box.view()->window();
        QVERIFY(popup->isVisible());
        save(popup, "drive-box-dropped.png");
        box.hidePopup();
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is defined in
// this file.
QTEST_MAIN(DriveBoxTest)
#include "drive_box_test.moc"
