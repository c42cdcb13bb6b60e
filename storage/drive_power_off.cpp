/*
 * Powers off the USB drive behind a drive letter. powerOff looks up the letter's device and
 * refuses image files, paths outside /dev and the system disk. It then runs checkPowerOff against
 * a fresh mount table, which resolves the device to its whole disk through sysfs, requires a USB
 * bus and refuses while any partition of that disk is mounted. The power-off itself goes first to
 * udisks. If udisks is not available, it is done through the kernel's sysfs delete node when
 * running as root or without a disk service, and otherwise through the disk service.
 */
#include "storage/drive_power_off.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/device_identity.h"
#include "storage/format_tool_run.h"
#include "storage/mount_table.h"

namespace calvora::storage {
namespace fs = std::filesystem;
namespace lx = platform::linux_os;

namespace {

// A name straight under /dev, never a path.
bool isPlainName(const std::string& name) {
    // Any slash is refused, and "." and ".." too, so the name can only pick an entry inside /dev
    // or the sysfs block directories and never walk out of them.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The disk a block device belongs to: itself, or the parent of a partition; empty when the
// kernel does not know the device.
std::string diskOf(const std::string& name, const std::string& sysRoot) {
    // sysfs class/block/<name> resolves into the device tree, where a partition sits inside its
    // disk's directory. For example, sdb1 resolves to .../block/sdb/sdb1, whose parent's name is
    // sdb.
    std::error_code error;
    const fs::path entry = fs::path(sysRoot) / "class" / "block" / name;
    const fs::path device = fs::canonical(entry, error);
    if (error) {
        return "";
    }
    // A failure to test for the partition attribute counts as a whole disk.
    if (!fs::exists(entry / "partition", error)) {
        return name;
    }
    return device.parent_path().filename().string();
}

// True when the disk's resolved sysfs path runs through a USB node; a path that cannot be resolved
// counts as not USB.
bool onUsbBus(const std::string& disk, const std::string& sysRoot) {
    std::error_code error;
    const fs::path device = fs::canonical(fs::path(sysRoot) / "block" / disk, error);
    return !error && device.string().find("/usb") != std::string::npos;
}

std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

// On success, returns the whole disk's name with an empty reason; otherwise an empty disk and the
// reason. The name is validated before any sysfs lookup uses it.
PowerOffCheck checkPowerOff(const std::string& deviceName, const std::string& sysRoot,
                            const std::vector<std::string>& mountedSources) {
    const std::string path = "/dev/" + deviceName;
    if (!isPlainName(deviceName)) {
        return {"", deviceName + " is not a device name"};
    }
    const std::string disk = diskOf(deviceName, sysRoot);
    if (disk.empty()) {
        return {"", path + " is not there"};
    }
    if (!onUsbBus(disk, sysRoot)) {
        return {"", "/dev/" + disk + " is not a USB drive"};
    }
    // Sources are resolved first, so a /dev/disk/by-* link still maps to its real node. Any
    // mounted partition of the same disk refuses: with disk sdb, a source /dev/sdb2 stops the
    // power-off.
    for (const std::string& source : mountedSources) {
        if (!source.starts_with("/dev/")) {
            continue;
        }
        std::error_code error;
        const fs::path mounted = fs::canonical(source, error);
        // When resolution fails, the name after "/dev/" is used as it stands.
        const std::string name = error ? source.substr(5) : mounted.filename().string();
        if (isPlainName(name) && diskOf(name, sysRoot) == disk) {
            return {"", source + " is mounted; unmount it first"};
        }
    }
    return {disk, ""};
}

// Mount sources in the order of the mount table, duplicates kept.
std::vector<std::string> mountedSources() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> sources;
    for (const lx::MountEntry& entry : lx::parseMountInfo(text.str())) {
        sources.push_back(entry.source);
    }
    return sources;
}

// Flushes, then asks the kernel to remove the device by writing to its sysfs delete node; the
// stick loses power once it is removed.
platform::PowerOffResult removeDiskByKernel(const std::string& disk, const std::string& sysRoot,
                                            const std::string& devRoot) {
    if (!isPlainName(disk)) {
        return {false, disk + " is not a device name"};
    }
    // What the disk's cache still holds goes to the stick before it loses power.
    const std::string node = devRoot + "/" + disk;
    const int device = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (device < 0) {
        return {false, "cannot open " + node + ": " + errorText()};
    }
    const bool flushed = ::fsync(device) == 0;
    // errno is read at once, before ioctl and close can change it.
    const std::string flushError = flushed ? "" : errorText();
    ::ioctl(device, BLKFLSBUF, 0);  // fails harmlessly on a file standing in for a disk
    ::close(device);
    if (!flushed) {
        return {false, "cannot flush " + node + ": " + flushError};
    }
    const std::string deletePath = sysRoot + "/block/" + disk + "/device/delete";
    const int removal = ::open(deletePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (removal < 0) {
        // Permission errors get their own message, since only root may write the delete node.
        return {false, (errno == EACCES || errno == EPERM ? "powering it off needs root: "
                                                          : "cannot power it off: ") +
                           deletePath + ": " + errorText()};
    }
    const bool written = ::write(removal, "1", 1) == 1;
    const std::string writeError = written ? "" : errorText();
    ::close(removal);
    if (!written) {
        return {false, "cannot power it off: " + writeError};
    }
    return {true, ""};
}

// nullopt means udisks could not be used (no udisks runtime directory, no udisksctl, or it did not
// start), and the caller falls back. A run that started gives a definite answer.
std::optional<platform::PowerOffResult> powerOffThroughUdisks(const std::string& disk) {
    std::error_code error;
    if (!fs::exists("/run/udisks2", error)) {
        return std::nullopt;
    }
    const std::string client = lx::findTool("udisksctl", lx::defaultToolDirectories());
    if (client.empty()) {
        return std::nullopt;
    }
    std::string output;
    const lx::ToolRunResult run = lx::runTool(
        {client, "power-off", "--no-user-interaction", "--block-device", "/dev/" + disk},
        [&output](std::string_view line) {
            if (!output.empty()) {
                output += ' ';
            }
            output += line;
        },
        [] {});
    if (!run.started) {
        return std::nullopt;
    }
    if (run.exitStatus == 0) {
        return platform::PowerOffResult{true, ""};
    }
    return platform::PowerOffResult{false, output.empty() ? "udisks refused" : output};
}

platform::PowerOffResult powerOffThroughService(DiskServiceClient& service,
                                                const std::string& devicePath) {
    const std::optional<DeviceIdentity> identity = identityOfDevice(devicePath);
    if (!identity) {
        return {false, devicePath + " is not there"};
    }
    std::string why;
    // send runs only when start succeeded; start may have filled why.
    if (!service.start(why) || !service.send(powerOffMessage(*identity))) {
        return {false, why.empty() ? "the disk service is not available" : why};
    }
    const std::optional<Message> answer = service.receive();
    // Anything but an answer named power-off counts as no answer.
    if (!answer || answer->name != "power-off") {
        return {false, "the disk service did not answer"};
    }
    const std::string* done = answer->field("done");
    const std::string* reason = answer->field("reason");
    if (done != nullptr && *done == "1") {
        return {true, ""};
    }
    return {false, reason != nullptr && !reason->empty() ? *reason : "the disk service refused"};
}

LinuxDrivePowerOff::LinuxDrivePowerOff(lx::VolumeDevices& devices, DiskServiceClient* service,
                                       std::string sysRoot)
    : m_devices(devices), m_service(service), m_sysRoot(std::move(sysRoot)) {}

// Checks run cheapest first, and each refusal returns before anything is flushed or removed.
platform::PowerOffResult LinuxDrivePowerOff::powerOff(char letter) {
    const std::optional<lx::VolumeDevice> device = m_devices.deviceFor(letter);
    if (!device) {
        return {false, std::string("there is no drive ") + letter + ":"};
    }
    if (device->isImageFile || !device->path.starts_with("/dev/")) {
        return {false, (device->path.empty() ? std::string("it") : device->path) +
                           " is no device of its own"};
    }
    if (device->isSystem || device->onSystemDisk) {
        return {false, device->path + " is on the disk of the running system"};
    }
    // substr(5) drops "/dev/". The mount table is read afresh on each call, so a mount made since
    // the last call still refuses.
    const PowerOffCheck check = checkPowerOff(device->path.substr(5), m_sysRoot, mountedSources());
    if (!check.ok()) {
        return {false, check.reason};
    }
    if (std::optional<platform::PowerOffResult> udisks = powerOffThroughUdisks(check.disk)) {
        return *udisks;
    }
    // Root can write the sysfs node itself. With no service, the kernel route is all that is left,
    // and its error text says when root is needed.
    if (::geteuid() == 0 || m_service == nullptr) {
        return removeDiskByKernel(check.disk, m_sysRoot);
    }
    return powerOffThroughService(*m_service, device->path);
}

}  // namespace calvora::storage
