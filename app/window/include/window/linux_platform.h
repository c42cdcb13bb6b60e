#pragma once

#include <unistd.h>

#include <chrono>
#include <string>

#include "engine/fmifs_binding.h"
#include "platform/capacity_check_choice.h"
#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/language_locale_env.h"
#include "platform/linux/linux_device_notifications.h"
#include "platform/linux/linux_drive_shell.h"
#include "platform/linux/linux_file_operations.h"
#include "platform/linux/linux_local_files.h"
#include "platform/linux/linux_log_location.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/registry_reg_file.h"
#include "platform/linux/restart_spawn.h"
#include "platform/linux/special_folders_xdg.h"
#include "platform/linux/sysfs_usb_registry.h"
#include "settings/Unit_specialfolder.h"
#include "settings/config_store.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/drive_power_off.h"
#include "storage/client/format_library_via_service.h"
#include "storage/client/volume_mounts_via_service.h"
#include "storage/client/volumes_via_service.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/linux_drive_identity.h"
#include "storage/discovery/listed_volumes.h"
#include "storage/format/linux_format_library.h"
#include "storage/format/private_mounts.h"
#include "window/TfrmMain.h"
#include "window/one_scan_notifications.h"

namespace calvora::window {

// The main window's real Linux platform, in the order the parts depend on each other. The
// window runs as the user: devices are formatted by the disk service found in serviceFolder,
// started through pkexec at the first format. Run as root (sudo), the library in this process
// does it.
struct LinuxPlatform {
    explicit LinuxPlatform(std::string serviceFolder) : serviceFolder(std::move(serviceFolder)) {}

    // What the main window is given; splashWait as MainWindowPlatform has it.
    MainWindowPlatform windowPlatform(std::chrono::milliseconds splashWait);

    const std::string serviceFolder;
    storage::discovery::DriveTable table;
    platform::linux_os::LinuxSystemInfo system;
    platform::linux_os::LinuxCodePages codePages =
        platform::linux_os::LinuxCodePages::forUserLocale();
    platform::linux_os::LinuxClock clock{codePages.ansiCodePage()};
    const bool viaService = ::geteuid() != 0;
    storage::client::DiskServiceClient diskService{
        storage::client::diskServiceCommand(serviceFolder)};
    // Volumes mounted for a moment: NTFS compression.
    storage::format::PrivateMounter privateMounts{{::getuid(), ::getgid()}};
    storage::client::VolumeMountsViaService serviceMounts{diskService};
    storage::VolumeMounts& mounts =
        viaService ? static_cast<storage::VolumeMounts&>(serviceMounts) : privateMounts;
    storage::format::LinuxFormatLibrary library{table, formatOptions()};
    storage::client::FormatLibraryViaService serviceLibrary{diskService, table, library,
                                                            codePages.oemCodePage()};
    storage::client::VolumesViaService serviceVolumes{table, table, diskService};
    platform::CapacityCheckChoice& capacityCheck =
        viaService ? static_cast<platform::CapacityCheckChoice&>(serviceLibrary) : library;
    engine::FmifsBinding fmifs{
        viaService ? static_cast<platform::FormatLibrary&>(serviceLibrary) : library, system};
    // The drive list's answers: what udev found, without opening a medium it has read.
    storage::discovery::ListedVolumes listedVolumes{table};
    platform::linux_os::LinuxDriveShell driveShell{listedVolumes};
    storage::discovery::StickLayouts stickLayouts{table};
    // Asking the table for its letters rescans it: no refresh of its own beside that.
    platform::linux_os::LinuxDeviceNotifications uevents{table, nullptr};
    OneScanNotifications notifications{uevents, table};
    platform::linux_os::SysfsUsbRegistry machineRegistry;
    platform::linux_os::LinuxProfile profile;
    platform::linux_os::XdgSpecialFolders folders;
    platform::linux_os::PosixFolderTree tree;
    platform::linux_os::LinuxUserRegistry userRegistry{
        settings::ConfigFolder(folders, tree) + std::string(settings::kUserRegistryFileName)};
    platform::linux_os::SpawnInstanceRestart restart;
    platform::linux_os::LocaleSystemLanguage systemLanguage;
    platform::linux_os::LinuxProgramLocation location;
    platform::linux_os::LinuxAdministratorRights rights;
    // Mounts nothing: closing copies the logs only onto a drive the user has mounted, and
    // never asks the disk service (nor an administrator's password) for it.
    storage::discovery::LinuxDriveIdentities identities{table};
    platform::linux_os::LinuxLocalFiles localFiles;
    platform::linux_os::LinuxLogLocation logLocation{location, localFiles};
    platform::linux_os::LinuxByteFiles byteFiles;
    platform::linux_os::LinuxFileOperations fileOperations;
    // "Safely remove": udisks2, or the kernel's removal through the service (or here as root).
    storage::client::LinuxDrivePowerOff powerOff{table, viaService ? &diskService : nullptr};

private:
    storage::format::LinuxFormatOptions formatOptions();
};

}  // namespace calvora::window
