// A preload for clvra in a lab guest: it reads what the main window's drive box ("DriveBox")
// lists and appends a line to the file $CALVORA_LAB_DRIVE_BOX each time that changes:
//   E: F: G: | selected F:
// It only reads the box's entries (every 100 ms), so it never refreshes the list itself: a
// change the file shows came from the window's own USB watcher.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string driveBoxLine(const QComboBox& box) {
    std::string line;
    for (int entry = 0; entry < box.count(); ++entry) {
        line += box.itemText(entry).toStdString() + ": ";
    }
    line += "| selected ";
    line += box.currentIndex() < 0 ? std::string("none") : box.currentText().toStdString() + ":";
    return line;
}

void watchTheDriveBox() {
    const char* path = std::getenv("CALVORA_LAB_DRIVE_BOX");
    if (path == nullptr) {
        return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [path, last = std::string()]() mutable {
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* box = qobject_cast<QComboBox*>(widget);
            if (box == nullptr || box->objectName() != QLatin1String("DriveBox")) {
                continue;
            }
            const std::string line = driveBoxLine(*box);
            if (line != last) {
                last = line;
                if (std::FILE* file = std::fopen(path, "a")) {
                    std::fprintf(file, "%s\n", line.c_str());
                    std::fclose(file);
                }
            }
            return;
        }
    });
    timer->start(100);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchTheDriveBox)
