#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include "platform/fake/fake_settings_services.h"
#include "platform/linux/language_locale_env.h"
#include "settings/language_manager.h"

namespace calvora::services::widgets::testing {

QApplication& application();

// English and the shipped Hungarian file, English selected.
struct Languages {
    platform::fake::FakeFolderTree tree;
    platform::linux_os::LocaleSystemLanguage system;
    settings::LanguageManager manager{tree, system};

    Languages();
};

// Saves the window's picture as SCREENSHOT_DIR/<name>.png; false when it could not be saved.
bool saveScreenshot(QWidget& window, const QString& name);

}  // namespace calvora::services::widgets::testing
