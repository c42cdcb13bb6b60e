#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/volumes.h"
#include "storage/discovery/drive_table.h"
#include "storage/seams/udev_database.h"

namespace calvora::storage::discovery {

// The drive list's view of the drive table: what it shows of a stick (label, file system,
// size) as udev found it, from the udev database and sysfs, without opening a medium that udev
// has read, also as root, so a slow stick never stalls the drop-down. Where udev has no record
// of a device (no udevd runs), the medium is read, once: again only for another medium in the
// slot or after a write to its disk, not at every refresh. Letters and types are the table's;
// the free space and the exclusive open, which the list never asks, are the table's live
// answers. The format engine keeps asking the table itself, which reads the medium as it is.
class ListedVolumes final : public platform::Volumes {
public:
    // The facts the medium gives of the drive with that letter.
    using MediumReader = std::function<VolumeFacts(char letter)>;

    // udev: none for libudev's database; readMedium: none for the table's own reading.
    explicit ListedVolumes(DriveTable& table, std::shared_ptr<UdevDatabase> udev = nullptr,
                           MediumReader readMedium = {}, std::string sysRoot = "/sys");

    std::uint32_t logicalDrives() override;
    platform::DriveTypeCode driveType(std::string_view root) override;
    std::optional<platform::VolumeInformation> volumeInformation(std::u16string_view root) override;
    std::int64_t totalBytes(int driveNumber) override;
    std::int64_t freeBytes(int driveNumber) override;
    bool openExclusive(std::u16string_view devicePath) override;

private:
    struct MediumRead {
        std::string identity;  // of the medium that was read
        VolumeFacts facts;
    };

    VolumeFacts factsOf(char letter);
    // What udev found on the drive's device; none when it has no record of it.
    std::optional<VolumeFacts> udevFacts(const VolumeDevice& device);
    // Tells the medium under the device from another one, and from itself before a write.
    std::string mediumIdentityOf(const VolumeDevice& device) const;

    DriveTable& m_table;
    std::shared_ptr<UdevDatabase> m_udev;
    MediumReader m_readMedium;
    std::string m_sysRoot;
    // By the drive's device (or its key when it has none).
    std::map<std::string, MediumRead> m_mediumReads;
};

}  // namespace calvora::storage::discovery
