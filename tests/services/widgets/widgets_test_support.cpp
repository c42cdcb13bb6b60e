/*
 * Shared setup for the widget tests: a single process-wide QApplication created on first use, a
 * language manager holding English and the shipped Hungarian file, and saving a window's picture.
 */
#include "widgets_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/folder_tree_posix.h"

namespace calvora::services::widgets::testing {

class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(QApplication* app) : m_app(app) {}
    // Deletes the application at the end of the test run.
    void TearDown() override { delete m_app; }

private:
    QApplication* m_app;
};

QApplication& application() {
    // Static, because QApplication keeps a reference to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "services_widgets_test";
    static char* argv[] = {name, nullptr};
    // Torn down by the test environment before the program exits, while Qt's own static
    // objects still exist; fonts and input devices are released with it.
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(created));
        return created;
    }();
    return *app;
}

Languages::Languages() {
    application();
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    platform::linux_os::PosixFolderTree disk;
    // The Hungarian file is read from the source tree, up to 1 MiB, and put in the fake tree; a
    // missing file becomes empty text.
    tree.files["/p/languages/magyar.lng"] =
        disk.readFile(std::string(source ? source : ".") + "/resources/languages/magyar.lng",
                      1 << 20)
            .value_or("");
    // Scanning the fake folder registers the Hungarian file beside English.
    manager.scanForLangFiles("/p/languages/", "*.lng");
}

bool saveScreenshot(QWidget& window, const QString& name) {
    return window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace calvora::services::widgets::testing
