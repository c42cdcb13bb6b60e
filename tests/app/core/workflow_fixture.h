#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/format_workflow.h"
#include "app/log_files.h"
#include "platform/fake/fake_drive_identity.h"
#include "platform/fake/fake_drive_power.h"
#include "platform/fake/fake_format_library.h"
#include "platform/fake/fake_process.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_volumes.h"
#include "platform/linux/linux_file_operations.h"
#include "platform/linux/linux_local_files.h"
#include "quiet_settings_view.h"
#include "recording_view.h"
#include "settings/config_store.h"
#include "temp_folder.h"

namespace calvora::app::testing {

// The format library's choice of the capacity check, as the workflow last set it.
struct RecordedCapacityCheck final : platform::CapacityCheckChoice {
    bool check = false;
    int calls = 0;
    void setCapacityCheck(bool value) override {
        check = value;
        ++calls;
    }
};

constexpr std::int64_t kMiB = 1024 * 1024;

// The workflow on the fake platform, with its log files in a real temporary folder. Drive E
// is a 64 MiB stick the fake library formats successfully.
class WorkflowTest : public ::testing::Test {
protected:
    WorkflowTest();

    // A drive the engine, the library and the identity seam all know.
    void addDrive(char letter);
    std::string dayLogPath() { return logs.dayLogPath(); }
    // The day log's bytes; "<missing>" when there is none.
    std::string dayLog();
    std::string configValue(const std::string& section, const std::string& key);

    TempFolder temp;
    platform::fake::FakeFormatLibrary library;
    platform::fake::FakeSystemInfo system;
    platform::fake::FakeVolumes volumes;
    platform::fake::FakeClock clock;
    platform::fake::FakeCodePages codePages;
    engine::FmifsBinding binding{library, system};
    engine::Tdorvformatcheckdisk engine{engine::EnginePlatform{binding, volumes, clock, codePages}};

    platform::fake::FakeAdministratorRights rights;
    platform::fake::FakeProfile profile;
    platform::fake::FakeSpecialFolders folders;
    platform::fake::FakeFolderTree tree;
    platform::fake::FakeUserRegistry registry;
    platform::fake::FakeInstanceRestart restart;
    platform::fake::FakeSystemLanguage systemLanguage;
    settings::LanguageManager languages{tree, systemLanguage};
    QuietSettingsView settingsView;
    settings::ConfigurationStore config{
        settings::ConfigServices{profile, folders, tree, registry, restart}, languages,
        settingsView};
    platform::fake::FakeDriveIdentities drives;

    platform::linux_os::LinuxLocalFiles files;
    platform::fake::FakeLogLocation location;
    platform::linux_os::LinuxByteFiles byteFiles;
    platform::linux_os::LinuxFileOperations fileOperations;
    LogFiles logs{LogFiles::Services{files, location, clock, codePages, byteFiles, fileOperations}};

    // A second passes at every reading: between two progress events.
    platform::fake::FakeMonotonicClock monotonic{std::chrono::seconds(1)};
    platform::fake::FakeDrivePowerOff powerOff;

    RecordingView view;
    RecordedCapacityCheck capacityCheck;
    FormatWorkflow workflow{
        WorkflowServices{engine, rights, config, profile, clock, codePages, languages, drives, logs,
                         &capacityCheck, &monotonic, &powerOff, &volumes},
        view};
};

}  // namespace calvora::app::testing
