/*
 * Powers off the device behind a drive root. powerOffAt looks the root up in the volume devices
 * and refuses image files, paths outside /dev and anything on the system disk. Discovery's
 * power-off check then names the disk to act on. udisks2 is tried first. Where it does not run or
 * its client cannot be found or started, a root process, or one without a service object, removes
 * the disk through the kernel here; any other caller asks the disk service. Each refusal comes
 * back as a false result with a readable reason.
 */
#include "storage/client/drive_power_off.h"

#include <unistd.h>

#include <filesystem>

#include "storage/discovery/power_off_check.h"
#include "storage/format/format_tool_run.h"
#include "storage/format/kernel_removal.h"
#include "storage/protocol/device_identity.h"

namespace calvora::storage::client {
namespace fs = std::filesystem;

std::optional<platform::PowerOffResult> powerOffThroughUdisks(const std::string& disk) {
    std::error_code error;
    // The udisks2 runtime folder stands for a running daemon; an error from exists counts as
    // absent, so the caller moves on to the next way.
    if (!fs::exists("/run/udisks2", error)) {
        return std::nullopt;
    }
    const std::string client = format::findTool("udisksctl", format::defaultToolDirectories());
    if (client.empty()) {
        return std::nullopt;
    }
    std::string output;
    const format::ToolRunResult run = format::runTool(
        {client, "power-off", "--no-user-interaction", "--block-device", "/dev/" + disk},
        [&output](std::string_view line) {
            // Joins the tool's lines with single spaces, e.g. "Error" and "busy" become "Error
            // busy", so a refusal carries the whole message on one line.
            if (!output.empty()) {
                output += ' ';
            }
            output += line;
        },
        [] {});
    // A client that could not be started counts like udisks2 missing: none, so the other ways are
    // tried.
    if (!run.started) {
        return std::nullopt;
    }
    if (run.exitStatus == 0) {
        return platform::PowerOffResult{true, ""};
    }
    // Any nonzero exit is a refusal that ends the attempt; the caller does not fall back then.
    return platform::PowerOffResult{false, output.empty() ? "udisks refused" : output};
}

platform::PowerOffResult powerOffThroughService(DiskServiceClient& service,
                                                const std::string& devicePath) {
    const std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(devicePath);
    if (!identity) {
        return {false, devicePath + " is not there"};
    }
    std::string why;
    // start fills why when it fails; a failed send leaves why empty, hence the general text.
    if (!service.start(why) || !service.send(protocol::powerOffMessage(*identity))) {
        return {false, why.empty() ? "the disk service is not available" : why};
    }
    const std::optional<protocol::Message> answer = service.receive();
    if (!answer || answer->name != "power-off") {
        return {false, "the disk service did not answer"};
    }
    const std::string* done = answer->field("done");
    const std::string* reason = answer->field("reason");
    // Success needs done to be exactly "1"; a missing field or any other value is a refusal, with
    // the service's reason when it is not empty.
    if (done != nullptr && *done == "1") {
        return {true, ""};
    }
    return {false, reason != nullptr && !reason->empty() ? *reason : "the disk service refused"};
}

LinuxDrivePowerOff::LinuxDrivePowerOff(VolumeDevices& devices, DiskServiceClient* service,
                                       std::string sysRoot)
    : m_devices(devices), m_service(service), m_sysRoot(std::move(sysRoot)) {}

platform::PowerOffResult LinuxDrivePowerOff::powerOff(char letter) {
    return powerOffAt(letter);
}

platform::PowerOffResult LinuxDrivePowerOff::powerOffAt(const platform::DriveRoot& root) {
    const std::optional<VolumeDevice> device = m_devices.deviceFor(root);
    if (!device) {
        // A root whose letter() is 0 is named by its text; letter E gives "E:".
        const std::string name = root.letter() != 0 ? std::string{root.letter(), ':'} : root.text();
        return {false, "there is no drive " + name};
    }
    if (device->isImageFile || !device->path.starts_with("/dev/")) {
        return {false, (device->path.empty() ? std::string("it") : device->path) +
                           " is no device of its own"};
    }
    if (device->isSystem || device->onSystemDisk) {
        return {false, device->path + " is on the disk of the running system"};
    }
    // substr(5) drops "/dev/", e.g. "/dev/sdb1" becomes "sdb1"; the check also gets the sysfs root
    // and the mounted sources, and yields the disk to act on.
    const discovery::PowerOffCheck check =
        discovery::checkPowerOff(device->path.substr(5), m_sysRoot, discovery::mountedSources());
    if (!check.ok()) {
        return {false, check.reason};
    }
    // udisks2's answer, success or refusal, is final; only its absence goes on to the other ways.
    if (std::optional<platform::PowerOffResult> udisks = powerOffThroughUdisks(check.disk)) {
        return *udisks;
    }
    // Without a service object the kernel removal is the only way left, so it is tried here even
    // when not root.
    if (::geteuid() == 0 || m_service == nullptr) {
        return format::removeDiskByKernel(check.disk, m_sysRoot);
    }
    return powerOffThroughService(*m_service, device->path);
}

}  // namespace calvora::storage::client
