/*
 * Builds a list of block devices from a sysfs-style tree under a given root. Each entry of
 * class/block is resolved to its real folder in the device tree, and its attributes are read
 * there: size, removable, read-only, device number, disk sequence, holders and slaves. A partition
 * takes its removable flag, disk sequence and loop backing file from its parent disk's folder.
 * Names are sorted with naturalLess. A second pass over the finished list marks each disk that has
 * a partition.
 */
#include "storage/discovery/block_scan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace calvora::storage::discovery {
namespace fs = std::filesystem;
namespace {

// A missing or unreadable file gives empty text. Trailing whitespace, including the newline that
// sysfs attributes end with, is stripped so tests such as == "1" match.
std::string readAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in) {
        return {};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

// A folder that cannot be opened gives an empty list, because the error-code overload leaves the
// iterator at its end instead of throwing. The natural sort puts sda2 before sda10.
std::vector<std::string> listNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

// This is true only when the prefix is followed by at least one character and every one of them is
// a digit. "loop0" matches "loop", but "loop" alone and "loopx1" do not.
bool startsWithThenDigits(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The bus shows in the device's place in the tree: .../usb2/2-1/.../block/sdb,
// .../mmc_host/mmc0/mmc0:0001/block/mmcblk0.
std::string busOf(const fs::path& devicePath) {
    // A "usb…" component anywhere in the path returns at once. An mmc component is only
    // remembered, so a card reader on a USB port reports "usb". When neither appears the bus is
    // empty.
    std::string bus;
    for (const fs::path& part : devicePath) {
        std::string component = part.string();
        if (startsWithThenDigits(component, "usb")) {
            return "usb";
        }
        if (startsWithThenDigits(component, "mmc") || component == "mmc_host") {
            bus = "mmc";
        }
    }
    return bus;
}

// Only all-digit text gives a number. Any other character, such as a sign or a space, gives 0, and
// empty text also gives 0.
std::uint64_t toNumber(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

// Runs of digits compare by value and other characters compare one by one, so "sda2" < "sda10"
// because 2 < 10. Runs of equal value, such as "01" and "1", count as equal. When one side runs
// out, the side with less left sorts first, so "sd1" < "sd1a".
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
        bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
        if (digitA && digitB) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            std::uint64_t numberA = toNumber(a.substr(i, endA - i));
            std::uint64_t numberB = toNumber(b.substr(j, endB - j));
            if (numberA != numberB) {
                return numberA < numberB;
            }
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

std::vector<BlockDevice> scanBlockDevices(const fs::path& sysRoot) {
    std::vector<BlockDevice> devices;
    std::error_code rootError;
    const fs::path root = fs::weakly_canonical(sysRoot, rootError);
    const fs::path classBlock = root / "class" / "block";
    for (const std::string& name : listNames(classBlock)) {
        std::error_code error;
        // This follows the class/block link to the device's own folder. A broken link skips the
        // entry.
        fs::path devicePath = fs::canonical(classBlock / name, error);
        if (error) {
            continue;
        }
        BlockDevice device;
        device.name = name;
        // Only a partition's folder has a "partition" file, and its parent folder is the whole
        // disk. For example, …/block/sdb/sdb1 gives the disk sdb.
        device.isPartition = fs::exists(devicePath / "partition", error);
        fs::path diskPath = device.isPartition ? devicePath.parent_path() : devicePath;
        device.disk = diskPath.filename().string();
        // The size file counts 512-byte sectors whatever the device's sector size. For example,
        // 31116288 sectors × 512 gives 15931539456 bytes.
        device.sizeBytes = toNumber(readAttribute(devicePath / "size")) * 512;
        device.removableFlag = readAttribute(diskPath / "removable") == "1";
        device.readOnly = readAttribute(devicePath / "ro") == "1";
        // Taking the path relative to the root means the bus test sees only the device tree, not
        // the components of the root path itself.
        device.bus = busOf(devicePath.lexically_relative(root));
        device.isLoop = startsWithThenDigits(device.disk, "loop");
        if (device.isLoop) {
            device.backingFile = readAttribute(diskPath / "loop" / "backing_file");
        }
        device.isCdRom = startsWithThenDigits(device.disk, "sr") ||
                         readAttribute(diskPath / "device" / "type") == "5";
        device.isFloppy = startsWithThenDigits(device.disk, "fd");
        device.isRam =
            startsWithThenDigits(device.disk, "zram") || startsWithThenDigits(device.disk, "ram");
        device.devNumber = readAttribute(devicePath / "dev");
        device.diskSeq = readAttribute(diskPath / "diskseq");
        device.holders = listNames(devicePath / "holders");
        device.slaves = listNames(devicePath / "slaves");
        devices.push_back(std::move(device));
    }
    // This pass can only run once every device is known, because a disk's partitions may be listed
    // after it.
    for (BlockDevice& disk : devices) {
        if (!disk.isPartition) {
            disk.hasPartitions =
                std::any_of(devices.begin(), devices.end(), [&](const BlockDevice& other) {
                    return other.isPartition && other.disk == disk.name;
                });
        }
    }
    return devices;
}

}  // namespace calvora::storage::discovery
