/*
 * Stands in for the settings window with fixed answers and no-op setters and messages, so settings
 * code can run with no window: the splash checkbox reads as ticked, every other checkbox as
 * unticked, and the file system index as 2.
 */
#pragma once

#include "settings/config_store.h"

namespace calvora::app::testing {

// The settings window part nobody looks at here.
class QuietSettingsView final : public settings::SettingsView {
public:
    bool cbSplash() const override { return true; }
    bool cbLicRun() const override { return false; }
    bool cbLogFile() const override { return false; }
    bool cbSkin() const override { return false; }
    bool cbdellastapply() const override { return false; }
    void setCbLicRun(bool) override {}
    void setCbLogFile(bool) override {}
    void setCbSkin(bool) override {}
    void setCheckBoxLicense(bool) override {}
    // Index 2 is the same file system index RecordingView starts with.
    int fileSystemIndex() const override { return 2; }
    void setCompressionEnabled(bool) override {}
    void showLicenseAgreement() override {}
    void showInformation(std::string_view) override {}
    void showError(std::string_view) override {}
    void enableNavigation() override {}
    void closeMainWindow() override {}
};

}  // namespace calvora::app::testing
