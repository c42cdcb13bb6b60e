/*
 * Decides whether a block device may be powered off. The name must be plain, sysfs under sysRoot
 * must know the device, the disk it belongs to must resolve below a USB path, and no mounted /dev
 * source may belong to that disk. checkPowerOff returns the disk name with an empty reason when
 * every test passes, and otherwise an empty disk with a readable reason. mountedSources supplies
 * the source list from the process's own mount table.
 */
#include "storage/discovery/power_off_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/discovery/mount_table.h"

namespace calvora::storage::discovery {
namespace fs = std::filesystem;

namespace {

// The disk a block device belongs to: itself, or the parent of a partition; empty when the
// kernel does not know the device.
std::string diskOf(const std::string& name, const std::string& sysRoot) {
    std::error_code error;
    const fs::path entry = fs::path(sysRoot) / "class" / "block" / name;
    // canonical follows the sysfs symlink to the device's real directory. An error here means the
    // kernel lists no such device, and the caller reports that as "not there".
    const fs::path device = fs::canonical(entry, error);
    if (error) {
        return "";
    }
    // Only partitions have a "partition" entry. A partition's directory sits inside its disk's
    // directory, so sdb1 resolving to .../block/sdb/sdb1 gives "sdb".
    if (!fs::exists(entry / "partition", error)) {
        return name;
    }
    return device.parent_path().filename().string();
}

bool onUsbBus(const std::string& disk, const std::string& sysRoot) {
    std::error_code error;
    const fs::path device = fs::canonical(fs::path(sysRoot) / "block" / disk, error);
    // The test is a plain substring match on the resolved sysfs path: the disk counts as USB only
    // when some component starts with "usb".
    return !error && device.string().find("/usb") != std::string::npos;
}

}  // namespace

bool isPlainDeviceName(const std::string& name) {
    // Refusing "/", "." and ".." keeps the name from pointing the sysfs and /dev paths built from
    // it at any other directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

PowerOffCheck checkPowerOff(const std::string& deviceName, const std::string& sysRoot,
                            const std::vector<std::string>& mountedSources) {
    const std::string path = "/dev/" + deviceName;
    if (!isPlainDeviceName(deviceName)) {
        return {"", deviceName + " is not a device name"};
    }
    const std::string disk = diskOf(deviceName, sysRoot);
    if (disk.empty()) {
        return {"", path + " is not there"};
    }
    if (!onUsbBus(disk, sysRoot)) {
        return {"", "/dev/" + disk + " is not a USB drive"};
    }
    for (const std::string& source : mountedSources) {
        // Sources outside /dev, such as tmpfs or network shares, cannot be partitions of the disk
        // and are skipped.
        if (!source.starts_with("/dev/")) {
            continue;
        }
        std::error_code error;
        const fs::path mounted = fs::canonical(source, error);
        // canonical turns links such as /dev/disk/by-uuid/... into the kernel name. If it fails,
        // the text after "/dev/" is used, so "/dev/sdb1" gives "sdb1".
        const std::string name = error ? source.substr(5) : mounted.filename().string();
        if (isPlainDeviceName(name) && diskOf(name, sysRoot) == disk) {
            return {"", source + " is mounted; unmount it first"};
        }
    }
    return {disk, ""};
}

std::vector<std::string> mountedSources() {
    // Only each entry's source is kept; mount points and types are dropped.
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> sources;
    for (const MountEntry& entry : parseMountInfo(text.str())) {
        sources.push_back(entry.source);
    }
    return sources;
}

}  // namespace calvora::storage::discovery
