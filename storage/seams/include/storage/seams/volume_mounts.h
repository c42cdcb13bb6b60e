#pragma once

#include <optional>
#include <string>

namespace calvora::storage {

// Reaching a volume that is not mounted, for a moment: the logs copied onto a freshly
// formatted stick, the compressed attribute of a new NTFS volume's root folder.
class VolumeMounts {
public:
    virtual ~VolumeMounts() = default;

    // Mounts the device's FAT, exFAT or NTFS volume in a new folder only its owner (and root)
    // can reach; the folder, without a trailing '/', or none.
    virtual std::optional<std::string> mount(const std::string& devicePath) = 0;
    // Undoes a mount of mount(): unmounts the volume and removes the folder.
    virtual bool unmount(const std::string& devicePath) = 0;
    // Sets (or clears) the compressed attribute of the NTFS volume's root folder, as Windows'
    // volume compression does: files made there afterwards are compressed.
    virtual bool compress(const std::string& devicePath, bool enable) = 0;
    // Whether compress() can work on this system (ntfs-3g is installed).
    virtual bool canCompress() const = 0;
};

}  // namespace calvora::storage
