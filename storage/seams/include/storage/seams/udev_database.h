#pragma once

#include <map>
#include <optional>
#include <string>

namespace calvora::storage {

// udev's properties of one device ("ID_FS_LABEL" → "DATA", "ID_PART_TABLE_TYPE" → "gpt", ...).
using UdevRecord = std::map<std::string, std::string>;

// What udev found on each block device when it came: udevd reads every medium with its own
// rights, and anyone may read its records. So a user without the right to open a stick can
// still tell it by its label, file system and model, and nobody needs to open the medium to
// know its layout.
class UdevDatabase {
public:
    virtual ~UdevDatabase() = default;

    // The record of the block device with this number ("8:17"); none when udev has not
    // processed the device (no udevd runs, or it has not finished with the device yet).
    virtual std::optional<UdevRecord> record(const std::string& devNumber) = 0;
};

}  // namespace calvora::storage
