#include "widgets_test_support.h"

#include <cstdlib>
#include <string>

#include "platform/linux/folder_tree_posix.h"

namespace calvora::services::widgets::testing {

QApplication& application() {
    static int argc = 1;
    static char name[] = "services_widgets_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices Qt creates for the first mouse event must not outlive
    // an application torn down among the static objects at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

Languages::Languages() {
    application();
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    platform::linux_os::PosixFolderTree disk;
    tree.files["/p/languages/magyar.lng"] =
        disk.readFile(std::string(source ? source : ".") + "/resources/languages/magyar.lng",
                      1 << 20)
            .value_or("");
    manager.scanForLangFiles("/p/languages/", "*.lng");
}

bool saveScreenshot(QWidget& window, const QString& name) {
    return window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace calvora::services::widgets::testing
