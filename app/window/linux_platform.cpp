/*
 * Hands the main window the platform's parts, with viaService choosing for each whether the disk
 * service or this process does the work.
 */
#include "window/linux_platform.h"

namespace calvora::window {

storage::format::LinuxFormatOptions LinuxPlatform::formatOptions() {
    auto options = storage::format::LinuxFormatOptions::defaults(codePages.oemCodePage());
    // The library mounts through the same choice, so compression mounts go through the service
    // unless running as root.
    options.mounts = &mounts;
    return options;
}

// identities fills two of the window's slots, and the volumes follow viaService like mounts do.
MainWindowPlatform LinuxPlatform::windowPlatform(std::chrono::milliseconds splashWait) {
    return MainWindowPlatform{
        listedVolumes,
        driveShell,
        notifications,
        machineRegistry,
        fmifs,
        clock,
        codePages,
        {profile, folders, tree, userRegistry, restart},
        systemLanguage,
        location,
        rights,
        identities,
        identities,
        localFiles,
        logLocation,
        byteFiles,
        fileOperations,
        splashWait,
        viaService ? &serviceVolumes : static_cast<platform::Volumes*>(&table),
        mounts.canCompress(),
        &capacityCheck,
        &stickLayouts,
        nullptr,
        &powerOff};
}

}  // namespace calvora::window
