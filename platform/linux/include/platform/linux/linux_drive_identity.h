#pragma once

#include "platform/drive_identity.h"
#include "platform/drive_root_folder.h"
#include "platform/linux/volume_devices.h"

namespace calvora::platform::linux_os {

// Identity and root folder of a drive from the drive table. The serial joins the table's key
// of the medium (device name and the kernel's disk sequence number, which a new medium
// changes) with the file system's UUID.
class LinuxDriveIdentities final : public DriveIdentities, public DriveRootFolders {
public:
    explicit LinuxDriveIdentities(VolumeDevices& devices);

    std::optional<DriveIdentity> identityOf(char letter) override;
    // The first mount point of the volume.
    std::optional<std::string> rootFolder(char letter) override;

private:
    VolumeDevices& m_devices;
};

}  // namespace calvora::platform::linux_os
