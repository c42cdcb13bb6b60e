#pragma once

#include "platform/volumes.h"
#include "storage/client/disk_service_client.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::client {

// The drive queries the engine makes, for a process without rights: letters and types come
// from its own drive table, which needs none; what only root may read (the label and sizes of
// an unmounted device) and the exclusive use of a device (which may unmount it) come from the
// disk service. The drive list keeps using the table alone, so it never asks for a password.
// When the service cannot be started (the password was refused or dismissed) or refuses the
// device, the table's answers stand in (what udev found on the device, its size from sysfs),
// and refusalOf says why: the drive is then neither blank nor in use.
class VolumesViaService final : public platform::Volumes {
public:
    // allowFixedDrives: the caller formats fixed drives too (clvra-format --allow-fixed), so
    // their release is asked for with fixed=1.
    VolumesViaService(platform::Volumes& table, VolumeDevices& devices, DiskServiceClient& service,
                      bool allowFixedDrives = false);

    std::uint32_t logicalDrives() override;
    platform::DriveTypeCode driveType(std::string_view root) override;
    std::optional<platform::VolumeInformation> volumeInformation(std::u16string_view root) override;
    std::int64_t totalBytes(int driveNumber) override;
    std::int64_t freeBytes(int driveNumber) override;
    std::int64_t totalBytesOfRoot(std::u16string_view root) override;
    std::int64_t freeBytesOfRoot(std::u16string_view root) override;
    bool openExclusive(std::u16string_view devicePath) override;
    // Asks nothing: the refusal of the answer kept for the drive's device, if any.
    std::string refusalOf(std::u16string_view root) override;

private:
    struct ServiceAnswer {
        std::optional<platform::VolumeInformation> information;
        std::int64_t total = -1;
        std::int64_t free = -1;
        // Why the service did not answer for the device; the table answers instead.
        std::string refusal;
    };
    // The device behind the root when only the service can read it.
    std::optional<protocol::DeviceIdentity> unreadableDevice(const platform::DriveRoot& root);
    std::optional<ServiceAnswer> askService(const protocol::DeviceIdentity& device,
                                            const platform::DriveRoot& root);
    std::int64_t bytes(const platform::DriveRoot& root, bool free);
    // The service's answer for the device: the kept one while it may still serve, else a new
    // one. Each of the three questions takes its part of an answer once, so one request answers
    // one round of them in any order; a question asked again, or any message sent to the
    // service since (a release, a format), asks anew.
    enum class Part { Information, Total, Free };
    std::optional<ServiceAnswer> answerFor(const protocol::DeviceIdentity& device,
                                           const platform::DriveRoot& root, Part part);
    bool keptFor(const protocol::DeviceIdentity& device) const;

    platform::Volumes& m_table;
    VolumeDevices& m_devices;
    DiskServiceClient& m_service;
    bool m_allowFixedDrives = false;
    struct KeptAnswer {
        protocol::DeviceIdentity device;
        std::uint64_t sentCount = 0;
        ServiceAnswer answer;
        bool used[3] = {false, false, false};
    };
    std::optional<KeptAnswer> m_kept;
};

}  // namespace calvora::storage::client
