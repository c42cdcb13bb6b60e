#include "platform/linux/linux_drive_identity.h"

namespace calvora::platform::linux_os {

LinuxDriveIdentities::LinuxDriveIdentities(VolumeDevices& devices) : m_devices(devices) {}

std::optional<DriveIdentity> LinuxDriveIdentities::identityOf(char) {
    return std::nullopt;
}

std::optional<std::string> LinuxDriveIdentities::rootFolder(char) {
    return std::nullopt;
}

}  // namespace calvora::platform::linux_os
