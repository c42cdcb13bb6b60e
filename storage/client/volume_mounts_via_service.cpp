/*
 * Carries mount, unmount and compression requests to the disk service. Each method builds a device
 * identity from the path, sends one message through ask and reads one reply of the expected name.
 * Any failure to start, send, receive or match the name gives no answer, which the methods turn
 * into none or false.
 */
#include "storage/client/volume_mounts_via_service.h"

#include "storage/format/private_mounts.h"
#include "storage/protocol/device_identity.h"

namespace calvora::storage::client {

VolumeMountsViaService::VolumeMountsViaService(DiskServiceClient& service) : m_service(service) {}

std::optional<protocol::Message> VolumeMountsViaService::ask(const protocol::Message& request,
                                                             std::string_view answerName) {
    std::string why;
    // why is dropped: callers learn only that there was no answer.
    if (!m_service.start(why) || !m_service.send(request)) {
        return std::nullopt;
    }
    std::optional<protocol::Message> answer = m_service.receive();
    // A reply of any other name counts as no answer and is not kept.
    if (!answer || answer->name != answerName) {
        return std::nullopt;
    }
    return answer;
}

std::optional<std::string> VolumeMountsViaService::mount(const std::string& devicePath) {
    const std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(devicePath);
    if (!identity) {
        return std::nullopt;
    }
    const std::optional<protocol::Message> answer = ask(protocol::mountMessage(*identity), "mount");
    const std::string* path = answer ? answer->field("path") : nullptr;
    // Only an absolute path is accepted as the mount folder; an empty or relative one counts as
    // failure.
    if (path == nullptr || path->empty() || path->front() != '/') {
        return std::nullopt;
    }
    return *path;
}

bool VolumeMountsViaService::unmount(const std::string& devicePath) {
    // A medium pulled in the meantime is named alone: the service undoes only its own mounts.
    std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(devicePath);
    if (!identity && devicePath.starts_with("/dev/")) {
        // The identity then carries only the name, e.g. "sdb1" from "/dev/sdb1", with the other
        // fields zero or empty.
        identity = protocol::DeviceIdentity{devicePath.substr(5), 0, 0, ""};
    }
    if (!identity) {
        return false;
    }
    const std::optional<protocol::Message> answer =
        ask(protocol::unmountMessage(*identity), "unmount");
    const std::string* done = answer ? answer->field("done") : nullptr;
    // Unmounted only when done is exactly "1".
    return done != nullptr && *done == "1";
}

bool VolumeMountsViaService::compress(const std::string& devicePath, bool enable) {
    const std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(devicePath);
    if (!identity) {
        return false;
    }
    const std::optional<protocol::Message> answer =
        ask(protocol::compressMessage(*identity, enable), "compress");
    const std::string* done = answer ? answer->field("done") : nullptr;
    return done != nullptr && *done == "1";
}

bool VolumeMountsViaService::canCompress() const {
    // The service runs on this machine, from the same trusted folders.
    return format::ntfsCompressionAvailable();
}

}  // namespace calvora::storage::client
