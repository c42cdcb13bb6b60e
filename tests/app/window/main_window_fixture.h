#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fmifs_binding.h"
#include "platform/capacity_check_choice.h"
#include "platform/fake/fake_discovery.h"
#include "platform/fake/fake_drive_identity.h"
#include "platform/fake/fake_drive_layouts.h"
#include "platform/fake/fake_drive_power.h"
#include "platform/fake/fake_format_library.h"
#include "platform/fake/fake_process.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_volumes.h"
#include "platform/linux/linux_file_operations.h"
#include "platform/linux/linux_local_files.h"
#include "services/main_window_services.h"
#include "settings/language_manager.h"
#include "window/TfrmInfo.h"
#include "window/TfrmMain.h"
#include "window/desktop_notices.h"
#include "window/window_dialogs.h"

class QApplication;

namespace calvora::window::testing {

QApplication& application();

// Every call of the window into the services, in order, e.g. "openLink 3 0".
class RecordingServices final : public services::MainWindowServices {
public:
    std::vector<std::string> calls;

    void OfferUpdateEnglish() override { calls.push_back("OfferUpdateEnglish"); }
    void OfferUpdateHungarian() override { calls.push_back("OfferUpdateHungarian"); }
    // What the connection test finds when the update icon is clicked.
    bool connected = true;
    bool updateimgClick() override {
        calls.push_back("updateimgClick");
        return connected;
    }
    void closeSplash() override { calls.push_back("closeSplash"); }
    void setCheckBoxLicense(bool checked) override {
        calls.push_back(std::string("setCheckBoxLicense ") + (checked ? "1" : "0"));
    }
    void showLicenseAgreement() override { calls.push_back("showLicenseAgreement"); }
    void showRecommendation() override { calls.push_back("showRecommendation"); }
    void closeRecommendation() override { calls.push_back("closeRecommendation"); }
    void bitbtnhelpClick(int languageIndex) override {
        calls.push_back("bitbtnhelpClick " + std::to_string(languageIndex));
    }
    void openLink(services::OutsideLink link, int languageIndex) override {
        calls.push_back("openLink " + std::to_string(static_cast<int>(link)) + " " +
                        std::to_string(languageIndex));
    }
};

// The desktop notices the window gives, as "summary: body".
class RecordingNotices final : public DesktopNotices {
public:
    std::vector<QString> shown;

    void notify(const QString& summary, const QString& body) override {
        shown.push_back(summary + QStringLiteral(": ") + body);
    }
};

// Message boxes answered from a script; each box takes the next answer (true: OK or Yes).
// With the script empty a box is answered true. Every box is recorded as "kind: text".
class ScriptedDialogs final : public WindowDialogs {
public:
    std::deque<bool> answers;
    std::vector<QString> shown;
    int beeps = 0;
    // Runs while a box is open, before it is answered (e.g. to click Abort during a format).
    std::function<void()> whileOpen;

    void beep() override { ++beeps; }
    bool warning(const QString& text) override { return answer("warning: " + text); }
    bool information(const QString& text) override { return answer("information: " + text); }
    void error(const QString& text) override { answer("error: " + text); }
    bool question(const QString& text, const QString& caption) override {
        return answer("question: " + caption + ": " + text);
    }

private:
    bool answer(const QString& box);
};

// The whole main window on the fake platform: a removable drive E: with a FAT32 volume, a
// format library that succeeds, no splash wait. The log files and the stick's root folder are
// real folders in a temporary folder.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest();
    ~MainWindowTest() override;

    // Creates the window (FormCreate), shows it (FormShow) and lets it finish its start-up.
    void start();
    // Creates the window (FormCreate) only.
    void create();
    template <class W>
    W* child(const char* name) const {
        W* widget = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* buttonName);
    void clickNav(TfrmMain::NavItem item);
    std::string configFile() const;
    std::string configValue(const std::string& section, const std::string& key) const;

public:
    // The platform, open to the case tables that script it.
    platform::fake::FakeVolumes volumes;
    platform::fake::FakeDriveShell driveShell;
    platform::fake::FakeDeviceNotifications notifications;
    platform::fake::FakeMachineRegistry machineRegistry;
    platform::fake::FakeFormatLibrary library;
    platform::fake::FakeSystemInfo system;
    engine::FmifsBinding binding{library, system};
    platform::fake::FakeClock clock;
    platform::fake::FakeCodePages codePages;
    platform::fake::FakeProfile profile;
    platform::fake::FakeSpecialFolders folders;
    platform::fake::FakeFolderTree tree;
    platform::fake::FakeUserRegistry userRegistry;
    platform::fake::FakeInstanceRestart restart;
    platform::fake::FakeSystemLanguage systemLanguage;
    platform::fake::FakeProgramLocation location;
    platform::fake::FakeAdministratorRights rights;
    platform::fake::FakeDriveIdentities identities;
    platform::fake::FakeDriveRootFolders driveRoots;
    platform::linux_os::LinuxLocalFiles localFiles;
    platform::fake::FakeLogLocation logLocation;
    platform::linux_os::LinuxByteFiles byteFiles;
    platform::linux_os::LinuxFileOperations fileOperations;
    QTemporaryDir temp;
    std::string stickRoot;             // E:'s root folder
    bool compressionAvailable = true;  // what the platform says of "Enable Compression"
    // The format library's choice of the check for bad and fake capacity, as last set.
    struct CapacityCheck final : platform::CapacityCheckChoice {
        std::optional<bool> chosen;
        void setCapacityCheck(bool check) override { chosen = check; }
    } capacityCheck;
    bool capacityCheckOffered = true;
    platform::fake::FakeDriveLayouts layouts;  // no drive has an odd layout unless a test says so
    // A second passes at every reading: between two progress events.
    platform::fake::FakeMonotonicClock monotonic{std::chrono::seconds(1)};
    platform::fake::FakeDrivePowerOff powerOff;
    RecordingNotices notices;
    settings::LanguageManager languages{tree, systemLanguage};
    RecordingServices services;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmInfo> frmInfo;
    std::unique_ptr<TfrmMain> window;
};

}  // namespace calvora::window::testing
