/*
 * Answers the engine's drive queries from the drive table, except where this process cannot read
 * the device behind a root. Then volume information and byte counts come from the disk service's
 * volume reply. One reply is kept per device and each of its three parts is handed out once; a
 * part asked again, or any message sent to the service meanwhile, makes a new request. A reply
 * with a refusal sends the query back to the table and leaves the reason for refusalOf.
 * openExclusive asks the service to release the device.
 */
#include "storage/client/volumes_via_service.h"
#include "platform/linux/text_encoding.h"

#include <unistd.h>

#include <charconv>

#include "storage/discovery/volume_probe.h"
#include "storage/protocol/device_identity.h"

namespace calvora::storage::client {
namespace {

// A missing or unparsable number gives -1, which callers receive as the byte count.
std::int64_t bytesOf(const std::string* text) {
    std::int64_t value = -1;
    if (text != nullptr) {
        std::from_chars(text->data(), text->data() + text->size(), value);
    }
    return value;
}

// The root as the engine passes it (a letter in capitals, or a volume path); empty otherwise.
platform::DriveRoot driveRootOf(std::u16string_view root) {
    // A lower-case letter root such as "e:\" gives an empty root, as does anything
    // DriveRoot::parse rejects; an empty root has no device.
    if (root.size() >= 2 && root[1] == u':' && (root[0] < u'A' || root[0] > u'Z')) {
        return {};
    }
    return platform::DriveRoot::parse(root).value_or(platform::DriveRoot());
}

}  // namespace

VolumesViaService::VolumesViaService(platform::Volumes& table, VolumeDevices& devices,
                                     DiskServiceClient& service, bool allowFixedDrives)
    : m_table(table),
      m_devices(devices),
      m_service(service),
      m_allowFixedDrives(allowFixedDrives) {}

std::uint32_t VolumesViaService::logicalDrives() {
    return m_table.logicalDrives();
}

platform::DriveTypeCode VolumesViaService::driveType(std::string_view root) {
    return m_table.driveType(root);
}

std::optional<protocol::DeviceIdentity> VolumesViaService::unreadableDevice(
    const platform::DriveRoot& root) {
    if (root.empty()) {
        return std::nullopt;
    }
    std::optional<VolumeDevice> device = m_devices.deviceFor(root);
    // A device this process can open for reading stays with the table, as do image files and
    // devices without a path.
    if (!device || device->isImageFile || device->path.empty() ||
        ::access(device->path.c_str(), R_OK) == 0) {
        return std::nullopt;
    }
    return protocol::identityOfDevice(device->path);
}

std::optional<VolumesViaService::ServiceAnswer> VolumesViaService::askService(
    const protocol::DeviceIdentity& device, const platform::DriveRoot& root) {
    std::string why;
    // A failed start still yields an answer, with the rights text as its refusal, so the query
    // falls back to the table and refusalOf can say why.
    if (!m_service.start(why)) {
        ServiceAnswer refused;
        refused.refusal = rightsNeededText(root.text(), device.name, why);
        return refused;
    }
    // A failed send, or no reply or one of another name, gives none; callers report that as no
    // information and -1.
    if (!m_service.send(protocol::volumeMessage(device, m_allowFixedDrives))) {
        return std::nullopt;
    }
    std::optional<protocol::Message> reply = m_service.receive();
    if (!reply || reply->name != "volume") {
        return std::nullopt;
    }
    ServiceAnswer answer;
    const std::string* found = reply->field("found");
    // Information is filled only when found is "1"; a missing label or file system becomes empty.
    if (found != nullptr && *found == "1") {
        const std::string* label = reply->field("label");
        const std::string* fs = reply->field("fs");
        answer.information = platform::VolumeInformation{
            platform::linux_os::utf8ToUtf16(label != nullptr ? *label : ""),
            platform::linux_os::utf8ToUtf16(fs != nullptr ? *fs : "")};
    }
    answer.total = bytesOf(reply->field("total"));
    answer.free = bytesOf(reply->field("free"));
    // A device the service will not touch for this caller (not one it may format, or no
    // longer the one named).
    if (const std::string* reason = reply->field("reason");
        reason != nullptr && !answer.information) {
        // The reason counts as a refusal only when no volume was found; with a found volume it is
        // ignored.
        answer.refusal = *reason;
    }
    return answer;
}

bool VolumesViaService::keptFor(const protocol::DeviceIdentity& device) const {
    // The kept answer serves only while no message has gone to the service since, and only for the
    // same name, major, minor and disk sequence.
    return m_kept && m_kept->sentCount == m_service.sentCount() &&
           m_kept->device.name == device.name && m_kept->device.major == device.major &&
           m_kept->device.minor == device.minor &&
           m_kept->device.diskSequence == device.diskSequence;
}

std::optional<VolumesViaService::ServiceAnswer> VolumesViaService::answerFor(
    const protocol::DeviceIdentity& device, const platform::DriveRoot& root, Part part) {
    const auto index = static_cast<std::size_t>(part);
    // Example: information, total and free each take the kept answer once; asking total a second
    // time finds its part used and asks anew.
    if (keptFor(device) && !m_kept->used[index]) {
        m_kept->used[index] = true;
        return m_kept->answer;
    }
    // The old answer is dropped first, so a failed request leaves nothing kept.
    m_kept.reset();
    std::optional<ServiceAnswer> answer = askService(device, root);
    if (answer) {
        // sentCount is read after the request, so the kept count includes the volume message
        // itself.
        m_kept = KeptAnswer{device, m_service.sentCount(), *answer, {}};
        m_kept->used[index] = true;
    }
    return answer;
}

std::optional<platform::VolumeInformation> VolumesViaService::volumeInformation(
    std::u16string_view root) {
    const platform::DriveRoot driveRoot = driveRootOf(root);
    if (std::optional<protocol::DeviceIdentity> device = unreadableDevice(driveRoot)) {
        std::optional<ServiceAnswer> answer = answerFor(*device, driveRoot, Part::Information);
        // No answer gives none, and an answer without refusal gives its information, none
        // included; only a refusal falls through to the table.
        if (!answer || answer->refusal.empty()) {
            return answer ? answer->information : std::nullopt;
        }
    }
    return m_table.volumeInformation(root);
}

std::int64_t VolumesViaService::totalBytes(int driveNumber) {
    // A drive number becomes a root through ofDriveNumber and then follows the same path as a
    // root.
    return bytes(platform::DriveRoot::ofDriveNumber(driveNumber), false);
}

std::int64_t VolumesViaService::freeBytes(int driveNumber) {
    return bytes(platform::DriveRoot::ofDriveNumber(driveNumber), true);
}

std::int64_t VolumesViaService::totalBytesOfRoot(std::u16string_view root) {
    return bytes(driveRootOf(root), false);
}

std::int64_t VolumesViaService::freeBytesOfRoot(std::u16string_view root) {
    return bytes(driveRootOf(root), true);
}

std::int64_t VolumesViaService::bytes(const platform::DriveRoot& root, bool free) {
    if (std::optional<protocol::DeviceIdentity> device = unreadableDevice(root)) {
        std::optional<ServiceAnswer> answer =
            answerFor(*device, root, free ? Part::Free : Part::Total);
        if (!answer || answer->refusal.empty()) {
            // No answer gives -1; otherwise the service's count, itself -1 when the reply lacked
            // it.
            return !answer ? -1 : free ? answer->free : answer->total;
        }
    }
    // The table is asked by the root's UTF-16 text, whichever way the root came in.
    const std::u16string root16 = root.text16();
    return free ? m_table.freeBytesOfRoot(root16) : m_table.totalBytesOfRoot(root16);
}

std::string VolumesViaService::refusalOf(std::u16string_view root) {
    const std::optional<protocol::DeviceIdentity> device = unreadableDevice(driveRootOf(root));
    // Only an answer still valid for the device gives its refusal; a stale one gives empty.
    return device && keptFor(*device) ? m_kept->answer.refusal : std::string();
}

bool VolumesViaService::openExclusive(std::u16string_view devicePath) {
    // "\\.\E:", or "\\?\Volume{id}"
    const platform::DriveRoot root = devicePath.size() == 6 && devicePath.starts_with(u"\\\\.\\")
                                         ? driveRootOf(devicePath.substr(4))
                                     : devicePath.starts_with(u"\\\\?\\") ? driveRootOf(devicePath)
                                                                          : platform::DriveRoot();
    // "\\.\E:" is six units and its last two, "E:", become the root; a "\\?\" path is parsed
    // whole, and anything else gives an empty root and no device.
    std::optional<VolumeDevice> device = !root.empty() ? m_devices.deviceFor(root) : std::nullopt;
    if (!device || device->isImageFile || device->path.empty()) {
        // No device, image files and devices without a path go to the table's own exclusive open.
        return m_table.openExclusive(devicePath);
    }
    // Unmounting takes rights this process has not got.
    std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(device->path);
    std::string why;
    // A missing identity, a refused start or a failed send all mean not opened.
    if (!identity || !m_service.start(why) ||
        !m_service.send(protocol::releaseMessage(*identity, m_allowFixedDrives))) {
        return false;
    }
    std::optional<protocol::Message> reply = m_service.receive();
    // No reply, or one without an outcome, counts as refused.
    const std::string* outcome = reply ? reply->field("outcome") : nullptr;
    // A write-protected medium counts as opened, as in the drive table.
    return outcome != nullptr && (*outcome == "granted" || *outcome == "read-only");
}

}  // namespace calvora::storage::client
