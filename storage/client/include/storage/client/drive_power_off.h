#pragma once

#include <optional>
#include <string>

#include "platform/drive_power.h"
#include "storage/client/disk_service_client.h"
#include "storage/seams/volume_devices.h"

// Powering a stick off as the desktop's "Safely remove" does: udisks2's Drive.PowerOff where
// udisks2 runs, otherwise the kernel's own removal of the USB disk (root only; a caller without
// rights asks the disk service). Every way checks first that the device is a USB disk of
// which nothing is mounted.
namespace calvora::storage::client {

// udisks2's Drive.PowerOff through its own client; none where udisks2 does not run.
std::optional<platform::PowerOffResult> powerOffThroughUdisks(const std::string& disk);

// Asks the disk service to power the device off.
platform::PowerOffResult powerOffThroughService(DiskServiceClient& service,
                                                const std::string& devicePath);

// The drive letters' power-off: the checks, then udisks2, then the kernel's removal in this
// process when it is root, else through the disk service (none: not at all).
class LinuxDrivePowerOff final : public platform::DrivePowerOff {
public:
    LinuxDrivePowerOff(VolumeDevices& devices, DiskServiceClient* service,
                       std::string sysRoot = "/sys");

    platform::PowerOffResult powerOff(char letter) override;
    // The same for any root: a drive without a letter is named by its volume path.
    platform::PowerOffResult powerOffAt(const platform::DriveRoot& root);

private:
    VolumeDevices& m_devices;
    DiskServiceClient* m_service;
    std::string m_sysRoot;
};

}  // namespace calvora::storage::client
