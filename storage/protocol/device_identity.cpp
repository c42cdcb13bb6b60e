/*
 * Identifies a block device by its kernel name, its major:minor number and the disk sequence
 * number that sysfs gives its disk. identityOfDevice resolves <sysRoot>/dev/block/MAJOR:MINOR to
 * the device's sysfs directory. identityHolds rebuilds the identity from /dev/<name> and compares
 * every field, so a device that was replaced behind the same name fails.
 */
#include "storage/protocol/device_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

namespace calvora::storage::protocol {
namespace fs = std::filesystem;
namespace {

// A missing or unreadable file gives an empty line, so where there is no diskseq both identities
// carry an empty sequence.
std::string firstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

std::optional<DeviceIdentity> identityOfDevice(const std::string& devicePath,
                                               const std::string& sysRoot) {
    struct stat status {};
    // A path that does not exist, or that is not a block device, gives none.
    if (::stat(devicePath.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    DeviceIdentity identity;
    identity.major = major(status.st_rdev);
    identity.minor = minor(status.st_rdev);
    const fs::path entry = fs::path(sysRoot) / "dev" / "block" /
                           (std::to_string(identity.major) + ":" + std::to_string(identity.minor));
    std::error_code error;
    // canonical follows the MAJOR:MINOR link to the device's directory, whose last component is
    // the kernel name, for example "sdb1".
    const fs::path device = fs::canonical(entry, error);
    if (error) {
        return std::nullopt;
    }
    identity.name = device.filename().string();
    // A partition's sequence number is its disk's.
    const fs::path disk = fs::exists(device / "partition") ? device.parent_path() : device;
    identity.diskSequence = firstLine(disk / "diskseq");
    return identity;
}

bool identityHolds(const DeviceIdentity& identity, const std::string& sysRoot) {
    std::optional<DeviceIdentity> now = identityOfDevice("/dev/" + identity.name, sysRoot);
    return now && now->name == identity.name && now->major == identity.major &&
           now->minor == identity.minor && now->diskSequence == identity.diskSequence;
}

}  // namespace calvora::storage::protocol
