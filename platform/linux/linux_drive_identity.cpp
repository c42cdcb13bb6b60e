/*
 * Answers, for a drive letter, which block device backs it and where it is mounted, from the
 * device record that VolumeDevices returns.
 */
#include "platform/linux/linux_drive_identity.h"

#include "platform/linux/volume_probe.h"

namespace calvora::platform::linux_os {

LinuxDriveIdentities::LinuxDriveIdentities(VolumeDevices& devices) : m_devices(devices) {}

std::optional<DriveIdentity> LinuxDriveIdentities::identityOf(char letter) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(letter);
    if (!device) {
        return std::nullopt;
    }
    DriveIdentity identity;
    identity.device = device->path;
    // The serial is the device key, extended with the file system UUID when the device path can be
    // probed, giving "key|uuid". A device without a path, or one that cannot be probed, keeps the
    // bare key.
    identity.serial = device->key;
    if (!device->path.empty()) {
        if (const auto probed = probeFileSystem(device->path)) {
            identity.serial += "|" + probed->uuid;
        }
    }
    identity.sizeBytes = static_cast<std::int64_t>(device->sizeBytes);
    return identity;
}

std::optional<std::string> LinuxDriveIdentities::rootFolder(char letter) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(letter);
    if (!device || device->mountPoints.empty()) {
        return std::nullopt;
    }
    // Only the first mount point is used, and a slash is added when missing, so "/media/usb"
    // becomes "/media/usb/".
    std::string folder = device->mountPoints.front();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace calvora::platform::linux_os
