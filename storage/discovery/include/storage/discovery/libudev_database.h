#pragma once

#include <memory>

#include "storage/discovery/volume_probe.h"
#include "storage/seams/udev_database.h"

struct udev;

namespace calvora::storage::discovery {

// The udev database as libudev reads it (/run/udev/data and the device's uevent).
class LibudevDatabase final : public UdevDatabase {
public:
    LibudevDatabase();
    ~LibudevDatabase() override;
    LibudevDatabase(const LibudevDatabase&) = delete;
    LibudevDatabase& operator=(const LibudevDatabase&) = delete;

    std::optional<UdevRecord> record(const std::string& devNumber) override;

private:
    udev* m_udev = nullptr;
};

// The value of one property; empty when the record lacks it.
std::string udevValue(const UdevRecord& record, const std::string& key);

// A label as udev keeps it: ID_FS_LABEL_ENC, whose "\xNN" escapes stand for the bytes of the
// label as it is on the medium (ID_FS_LABEL has spaces and odd bytes replaced), else ID_FS_LABEL.
std::string udevLabel(const UdevRecord& record);

// The file system udev found on a device, as libblkid would name it; none when it found none.
std::optional<ProbedFileSystem> udevFileSystem(const UdevRecord& record);

}  // namespace calvora::storage::discovery
