// Formats one device through the main window on the real Linux platform, as clvra is wired,
// driven the way a person would, and prints the disk report. Run as an ordinary user it goes
// through pkexec and the disk service; run as root, through the library in this process.
//   window_format_program DEVICE LABEL
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A field of /proc/<pid>/status ("PPid", "Uid": its first number).
long statusField(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// The disk services this process started (through pkexec), as "pid=N uid=U" each; what ps
// would show of them. Their command lines are readable to every user.
std::string servicesOfThisProcess() {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream commandLine(entry.path() / "cmdline");
        std::string program;
        std::getline(commandLine, program, '\0');
        if (!program.ends_with("/clvra-disk-service")) {
            continue;
        }
        for (long ancestor = statusField(pid, "PPid"); ancestor > 1;
             ancestor = statusField(std::to_string(ancestor), "PPid")) {
            if (ancestor == ::getpid()) {
                found += " pid=" + pid + " uid=" + std::to_string(statusField(pid, "Uid"));
                break;
            }
        }
    }
    return found.empty() ? " none" : found;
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
    if (!QTest::qWaitFor([&window] { return window.startedUp(); }, 10000)) {
        std::fprintf(stderr, "the window did not finish its start-up\n");
        return 2;
    }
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
    std::fprintf(stderr, "before the format, services:%s\n", servicesOfThisProcess().c_str());
    QTest::mouseClick(window.findChild<QPushButton*>("doFrmtDsk"), Qt::LeftButton);
    std::fprintf(stderr, "after the format, services:%s\n", servicesOfThisProcess().c_str());

    const QString report = frmInfo.Log()->toPlainText();
    std::fputs(report.toStdString().c_str(), stdout);
    std::fprintf(stderr, "formatted %s\n",
                 platform.viaService ? "through the disk service" : "in this process");
    for (const QString& box : dialogs.shown) {
        std::fprintf(stderr, "box: %s\n", box.toStdString().c_str());
    }
    return report.contains(QStringLiteral("Finished : OK")) ? 0 : 1;
}
