/*
 * Asks the privileged disk service to mount or unmount a volume, or to set NTFS compression on it,
 * naming each device by an identity read from its path rather than by the path alone. Every
 * request goes through ask, which starts the service if needed, sends one message and accepts only
 * an answer of the expected name; anything else counts as no answer. mount hands back a folder
 * only when it is absolute, and unmount and compress succeed only when the answer's done field is
 * "1".
 */
#include "storage/service_volume_mounts.h"

#include "storage/device_identity.h"

namespace calvora::storage {

ServiceVolumeMounts::ServiceVolumeMounts(DiskServiceClient& service) : m_service(service) {}

// A failed start and a failed send both give none, and why is not passed on. An answer with
// another name is also none, so callers learn only that the request did not succeed.
std::optional<Message> ServiceVolumeMounts::ask(const Message& request,
                                                std::string_view answerName) {
    std::string why;
    if (!m_service.start(why) || !m_service.send(request)) {
        return std::nullopt;
    }
    std::optional<Message> answer = m_service.receive();
    if (!answer || answer->name != answerName) {
        return std::nullopt;
    }
    return answer;
}

std::optional<std::string> ServiceVolumeMounts::mount(const std::string& devicePath) {
    const std::optional<DeviceIdentity> identity = identityOfDevice(devicePath);
    if (!identity) {
        return std::nullopt;
    }
    const std::optional<Message> answer = ask(mountMessage(*identity), "mount");
    const std::string* path = answer ? answer->field("path") : nullptr;
    // An empty or relative path is refused, so a caller is only ever given an absolute folder.
    if (path == nullptr || path->empty() || path->front() != '/') {
        return std::nullopt;
    }
    return *path;
}

bool ServiceVolumeMounts::unmount(const std::string& devicePath) {
    // A medium pulled in the meantime is named alone: the service undoes only its own mounts.
    std::optional<DeviceIdentity> identity = identityOfDevice(devicePath);
    // A device whose identity can no longer be read is still named by its path: "/dev/sdb1"
    // becomes the name "sdb1", with zero numbers and empty text. A path outside /dev stays without
    // an identity and gives false.
    if (!identity && devicePath.starts_with("/dev/")) {
        identity = DeviceIdentity{devicePath.substr(5), 0, 0, ""};
    }
    if (!identity) {
        return false;
    }
    const std::optional<Message> answer = ask(unmountMessage(*identity), "unmount");
    const std::string* done = answer ? answer->field("done") : nullptr;
    return done != nullptr && *done == "1";
}

bool ServiceVolumeMounts::compress(const std::string& devicePath, bool enable) {
    const std::optional<DeviceIdentity> identity = identityOfDevice(devicePath);
    if (!identity) {
        return false;
    }
    const std::optional<Message> answer = ask(compressMessage(*identity, enable), "compress");
    // A missing done field and any value other than "1" both count as not done.
    const std::string* done = answer ? answer->field("done") : nullptr;
    return done != nullptr && *done == "1";
}

bool ServiceVolumeMounts::canCompress() const {
    // The service runs on this machine, from the same trusted folders.
    return platform::linux_os::ntfsCompressionAvailable();
}

}  // namespace calvora::storage
