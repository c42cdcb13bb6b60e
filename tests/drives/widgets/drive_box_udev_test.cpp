// The drive box as a user without the right to read the sticks sees it: the drive table of a
// fixture machine whose devices cannot be opened, told by a udev database of the test's own.
#include <QAbstractItemView>
#include <QDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "../../storage/discovery/fake_udev_database.h"
#include "../../storage/discovery/fixture_machine.h"
#include "drives/Tdorvdrivescombox.h"
#include "platform/linux/linux_drive_shell.h"
#include "storage/discovery/drive_table.h"

using calvora::drives::Tdorvdrivescombox;
namespace fs = std::filesystem;

class DriveBoxUdevTest : public QObject {
    Q_OBJECT

private slots:
    void twoLabelledSticksAreToldApart() {
        // The fixture machine "desktop" with its USB stick (H: /dev/sda1 on sda) unmounted,
        // beside its USB disk (I: /dev/sdb); neither device node exists here.
        const fs::path machine =
            fs::temp_directory_path() / ("calvora-drive-box-udev-" + std::to_string(::getpid()));
        fs::remove_all(machine);
        fs::copy(fs::path(qgetenv("CALVORA_SOURCE_DIR").constData()) / "tests" / "fixtures" /
                     "drive_table" / "desktop",
                 machine, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::ifstream mounts(machine / "mountinfo");
        std::string kept;
        for (std::string line; std::getline(mounts, line);) {
            if (line.find("/dev/sda1") == std::string::npos) {
                kept += line + "\n";
            }
        }
        mounts.close();
        std::ofstream(machine / "mountinfo") << kept;

        const calvora::storage::discovery::DriveTablePaths paths =
            calvora::storage::pathsFor(machine);
        auto udev = std::make_shared<calvora::storage::FakeUdevDatabase>();
        udev->records["8:1"] = {{"ID_FS_TYPE", "vfat"},
                                {"ID_FS_VERSION", "FAT32"},
                                {"ID_FS_LABEL_ENC", "DATA"},
                                {"ID_BUS", "usb"}};
        udev->records["8:16"] = {{"ID_FS_TYPE", "exfat"}, {"ID_FS_LABEL_ENC", "BACKUP"}};
        calvora::storage::discovery::DriveTable table(
            paths, calvora::storage::discovery::DriveTableScope::EveryVolume, udev);
        calvora::platform::linux_os::LinuxDriveShell shell(table);

        Tdorvdrivescombox box(table, shell);
        box.setViewDrivesType(0b01010100);  // removable, remote and RAM drives, as the window
        box.resize(237, 24);
        box.setDrive(QLatin1Char('H'));
        QCOMPARE(box.entryText('H'), QStringLiteral("DATA (H:) 31 GB"));
        QCOMPARE(box.entryText('I'), QStringLiteral("BACKUP (I:) 2.0 TB"));
        // A stick udev has no record of keeps its type name.
        QCOMPARE(box.entryText('J'), QStringLiteral("USB Drive (J:)"));

        box.show();
        box.showPopup();
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("CALVORA_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(box.view()->window()->grab().save(dir + "/drive-box-user-udev.png"));
        box.hidePopup();
        fs::remove_all(machine);
    }
};

QTEST_MAIN(DriveBoxUdevTest)
#include "drive_box_udev_test.moc"
