#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/drive_power.h"
#include "storage/disk_service_client.h"
#include "storage/volume_devices.h"

// Powering a stick off as the desktop's "Safely remove" does: udisks2's Drive.PowerOff where
// udisks2 runs, otherwise the kernel's own removal of the USB disk (root only; a caller without
// rights asks the disk service). Every way checks first that the device is a USB disk of
// which nothing is mounted.
namespace calvora::storage {

// The whole disk a block device belongs to, when it may be powered off; otherwise why not.
struct PowerOffCheck {
    std::string disk;  // "sdb"
    std::string reason;

    bool ok() const { return !disk.empty(); }
};

// deviceName is a name under /dev ("sdb1", "sdb"); mountedSources are the mount table's
// sources ("/dev/sdb1"). A partition stands for its disk, and the disk must hang on a USB bus
// with none of its volumes mounted.
PowerOffCheck checkPowerOff(const std::string& deviceName, const std::string& sysRoot,
                            const std::vector<std::string>& mountedSources);

// The mount sources of this system now.
std::vector<std::string> mountedSources();

// Flushes the disk and has the kernel remove it: 1 written to <sysRoot>/block/<disk>/device/
// delete. Needs root. devRoot is where the disk's device node is ("/dev").
platform::PowerOffResult removeDiskByKernel(const std::string& disk, const std::string& sysRoot,
                                            const std::string& devRoot = "/dev");

// udisks2's Drive.PowerOff through its own client; none where udisks2 does not run.
std::optional<platform::PowerOffResult> powerOffThroughUdisks(const std::string& disk);

// Asks the disk service to power the device off.
platform::PowerOffResult powerOffThroughService(DiskServiceClient& service,
                                                const std::string& devicePath);

// The drive letters' power-off: the checks, then udisks2, then the kernel's removal in this
// process when it is root, else through the disk service (none: not at all).
class LinuxDrivePowerOff final : public platform::DrivePowerOff {
public:
    LinuxDrivePowerOff(platform::linux_os::VolumeDevices& devices, DiskServiceClient* service,
                       std::string sysRoot = "/sys");

    platform::PowerOffResult powerOff(char letter) override;

private:
    platform::linux_os::VolumeDevices& m_devices;
    DiskServiceClient* m_service;
    std::string m_sysRoot;
};

}  // namespace calvora::storage
