/*
 * Answers identity and root-folder questions for a drive letter from the device the table maps it
 * to. identityOf adds the file system's UUID, probed from the device, to the table's key.
 * rootFolder uses an existing mount point or, given a mounts seam, mounts the device and remembers
 * it, so releaseRootFolders, which the destructor also runs, can unmount each such device.
 */
#include "storage/discovery/linux_drive_identity.h"

#include <algorithm>

#include "storage/discovery/volume_probe.h"

namespace calvora::storage::discovery {

LinuxDriveIdentities::LinuxDriveIdentities(VolumeDevices& devices, VolumeMounts* mounts)
    : m_devices(devices), m_mounts(mounts) {}

LinuxDriveIdentities::~LinuxDriveIdentities() {
    releaseRootFolders();
}

std::optional<platform::DriveIdentity> LinuxDriveIdentities::identityOf(char letter) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(letter);
    if (!device) {
        return std::nullopt;
    }
    platform::DriveIdentity identity;
    identity.device = device->path;
    identity.serial = device->key;
    if (!device->path.empty()) {
        // When nothing is probed the serial is the key alone; a format that gives the volume a new
        // UUID also gives it a new serial.
        if (const auto probed = probeFileSystem(device->path)) {
            identity.serial += "|" + probed->uuid;
        }
    }
    identity.sizeBytes = static_cast<std::int64_t>(device->sizeBytes);
    return identity;
}

std::optional<std::string> LinuxDriveIdentities::rootFolder(char letter) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(letter);
    if (!device) {
        return std::nullopt;
    }
    std::string folder;
    if (!device->mountPoints.empty()) {
        folder = device->mountPoints.front();
    } else if (m_mounts != nullptr && !device->isImageFile && !device->path.empty()) {
        std::optional<std::string> mounted = m_mounts->mount(device->path);
        if (!mounted) {
            return std::nullopt;
        }
        // Each device is recorded once however often it is asked for, so release unmounts it only
        // once.
        if (std::find(m_mounted.begin(), m_mounted.end(), device->path) == m_mounted.end()) {
            m_mounted.push_back(device->path);
        }
        folder = *mounted;
    } else {
        return std::nullopt;
    }
    // Always ends in a slash: "/media/stick" becomes "/media/stick/", while "/" stays as it is.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void LinuxDriveIdentities::releaseRootFolders() {
    // Without a mounts seam nothing was mounted here, so there is nothing to undo.
    if (m_mounts == nullptr) {
        return;
    }
    for (const std::string& device : m_mounted) {
        m_mounts->unmount(device);
    }
    m_mounted.clear();
}

}  // namespace calvora::storage::discovery
