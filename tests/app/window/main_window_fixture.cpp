/*
 * Sets up the shared Qt application and the main window fixture on the fake platform. The
 * constructor scripts one FAT32 stick E:, whose root is a real folder inside a temporary folder,
 * and a format library that reports 50 and 100 percent and then success. create() bundles the
 * fakes into a MainWindowPlatform and builds the window, and start() also shows it and waits for
 * its start-up. Tests may change the public fakes between construction and create() or start().
 */
#include "main_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "window/group_bar.h"

namespace calvora::window::testing {

QApplication& application() {
    // Static, because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics (the test's pointing device among them) may be
    // gone already, and tearing the application down after them crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool ScriptedDialogs::answer(const QString& box) {
    shown.push_back(box);
    if (whileOpen) {
        // Moved out and cleared before it runs, so it runs once, even if it opens another box.
        auto action = std::move(whileOpen);
        whileOpen = nullptr;
        action();
    }
    if (answers.empty()) {
        return true;
    }
    const bool next = answers.front();
    answers.pop_front();
    return next;
}

MainWindowTest::MainWindowTest() {
    application();
    // 64 MiB is 67,108,864 bytes, which the drive list shows as 67 MB.
    volumes.add('E', u"DATA", u"FAT32", 64 * 1024 * 1024, 60 * 1024 * 1024);
    library.script = {platform::fake::CallbackStep::progress(50),
                      platform::fake::CallbackStep::progress(100),
                      platform::fake::CallbackStep::finished(true)};
    identities.drives['E'] = {"/dev/sdx1", "1234-ABCD", 64 * 1024 * 1024};
    logLocation.base = temp.path().toStdString() + "/program/";
    stickRoot = temp.path().toStdString() + "/stick/";
    localFiles.createFolder(logLocation.base);
    localFiles.createFolder(stickRoot);
    driveRoots.roots['E'] = stickRoot;
    // Made here because create() passes *frmInfo to the window by reference.
    frmInfo = std::make_unique<TfrmInfo>();
}

MainWindowTest::~MainWindowTest() {
    window.reset();
}

void MainWindowTest::start() {
    create();
    window->show();
    // The drive list, the watcher and the update offer follow the first paint.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->startedUp(); }, 10000));
}

void MainWindowTest::create() {
    MainWindowPlatform platform{volumes,        driveShell,
                                notifications,  machineRegistry,
                                binding,        clock,
                                codePages,      {profile, folders, tree, userRegistry, restart},
                                systemLanguage, location,
                                rights,         identities,
                                driveRoots,     localFiles,
                                logLocation,    byteFiles,
                                fileOperations, std::chrono::milliseconds(0)};
    platform.compressionAvailable = compressionAvailable;
    // A null pointer tells the window that no capacity check is offered.
    platform.capacityCheck = capacityCheckOffered ? &capacityCheck : nullptr;
    platform.driveLayouts = &layouts;
    platform.monotonicClock = &monotonic;
    platform.powerOff = &powerOff;
    platform.notices = &notices;
    window = std::make_unique<TfrmMain>(platform,
                                        MainWindowParts{languages, services, dialogs, *frmInfo});
}

void MainWindowTest::click(const char* buttonName) {
    auto* button = child<QAbstractButton>(buttonName);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << buttonName;
    QTest::mouseClick(button, Qt::LeftButton);
}

void MainWindowTest::clickNav(TfrmMain::NavItem item) {
    TGroupBarItem* widget = window->navItem(item);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

std::string MainWindowTest::configFile() const {
    // at() throws std::out_of_range when the fake has no AppData folder.
    return folders.folders.at(platform::kCsidlAppData) + "/dorvante/Calvora/config.ini";
}

std::string MainWindowTest::configValue(const std::string& section, const std::string& key) const {
    return profile.value(configFile(), section, key);
}

}  // namespace calvora::window::testing
