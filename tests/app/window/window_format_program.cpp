// Formats one device through the main window on the real Linux platform, as clvra is wired,
// driven the way a person would, and prints the disk report. Run as an ordinary user it goes
// through pkexec and the disk service; run as root, through the library in this process.
//   window_format_program DEVICE LABEL
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <string>

#include "drives/Tdorvdrivescombox.h"
#include "main_window_fixture.h"
#include "settings/language_manager.h"
#include "window/TfrmInfo.h"
#include "window/TfrmMain.h"
#include "window/linux_platform.h"

using namespace calvora;

namespace {

char letterOf(window::LinuxPlatform& platform, const std::string& device) {
    platform.table.refresh();
    for (const auto& drive : platform.table.drives()) {
        if (drive.path == device) {
            return drive.letter;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_format_program DEVICE LABEL\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    window::LinuxPlatform platform{CALVORA_SERVICE_FOLDER};
    const char letter = letterOf(platform, argv[1]);
    if (letter == 0) {
        std::fprintf(stderr, "%s is not in the drive list\n", argv[1]);
        return 2;
    }
    settings::LanguageManager languages(platform.tree, platform.systemLanguage);
    window::testing::RecordingServices services;
    window::testing::ScriptedDialogs dialogs;  // answers Yes to "All Data ... will be lost"
    window::TfrmInfo frmInfo;
    window::TfrmMain window(platform.windowPlatform(std::chrono::milliseconds(0)),
                            {languages, services, dialogs, frmInfo});
    window.show();
    window.RzGroup2Items0Click();

    auto* driveBox = window.findChild<drives::Tdorvdrivescombox*>("DriveBox");
    driveBox->UpdateDrives();
    driveBox->setDrive(QChar::fromLatin1(letter));
    if (driveBox->Drive() != QChar::fromLatin1(letter)) {
        std::fprintf(stderr, "the window does not offer %c: for %s\n", letter, argv[1]);
        return 2;
    }
    window.findChild<QComboBox*>("FileSystem")->setCurrentIndex(2);  // FAT32
    window.findChild<QCheckBox*>("OptQuickFmt")->setChecked(true);
    QTest::keyClicks(window.findChild<QLineEdit*>("VolumeLabel"), QString::fromUtf8(argv[2]));
    QTest::mouseClick(window.findChild<QPushButton*>("doFrmtDsk"), Qt::LeftButton);

    const QString report = frmInfo.Log()->toPlainText();
    std::fputs(report.toStdString().c_str(), stdout);
    std::fprintf(stderr, "formatted %s\n",
                 platform.viaService ? "through the disk service" : "in this process");
    for (const QString& box : dialogs.shown) {
        std::fprintf(stderr, "box: %s\n", box.toStdString().c_str());
    }
    return report.contains(QStringLiteral("Finished : OK")) ? 0 : 1;
}
