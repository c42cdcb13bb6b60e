#pragma once

#include "platform/drive_identity.h"
#include "platform/drive_root_folder.h"
#include "storage/seams/volume_devices.h"
#include "storage/seams/volume_mounts.h"

namespace calvora::storage::discovery {

// Identity and root folder of a drive from the drive table. The serial joins the table's key
// of the medium (device name and the kernel's disk sequence number, which a new medium
// changes) with the file system's UUID.
class LinuxDriveIdentities final : public platform::DriveIdentities,
                                   public platform::DriveRootFolders {
public:
    // With mounts, a volume that is not mounted (as after a format) is mounted privately
    // when its root folder is asked for, until releaseRootFolders().
    explicit LinuxDriveIdentities(VolumeDevices& devices, VolumeMounts* mounts = nullptr);
    ~LinuxDriveIdentities() override;

    std::optional<platform::DriveIdentity> identityOf(char letter) override;
    // The first mount point of the volume, or the private mount made for it.
    std::optional<std::string> rootFolder(char letter) override;
    void releaseRootFolders() override;

private:
    VolumeDevices& m_devices;
    VolumeMounts* m_mounts;
    std::vector<std::string> m_mounted;  // devices mounted for rootFolder
};

}  // namespace calvora::storage::discovery
