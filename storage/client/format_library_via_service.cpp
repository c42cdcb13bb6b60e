/*
 * Routes format requests. formatEx turns the engine's arguments into a request; for a block device
 * it sends this to the disk service. relayRun hands each callback the service reports to the
 * engine's callback and sends the engine's answer back, so a stop reaches the service. Arguments
 * that yield no request go to the in-process library unchanged, as do load, hasEntry,
 * enableVolumeCompression and release. refusalOf sends the same request as a dry run and reads one
 * "checked" reply. The capacity-check choice goes into each service request and is passed on to
 * the in-process library when it offers that choice.
 */
#include "storage/client/format_library_via_service.h"
#include "storage/seams/callback_codes.h"

#include <charconv>

#include "platform/linux/text_encoding.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/protocol/device_identity.h"

namespace calvora::storage::client {
namespace {

// Keeps only 7-bit characters: "NTFS" passes unchanged, and each UTF-16 unit at or above 0x80
// becomes one '?'.
std::string asciiOf(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return ascii;
}

// Parses a decimal field; a missing field, a non-number or a value out of range leaves the zero it
// started with, e.g. "abc" gives 0.
template <typename Number>
Number numberOf(const std::string* text) {
    Number value{};
    if (text != nullptr) {
        std::from_chars(text->data(), text->data() + text->size(), value);
    }
    return value;
}

// Reports through the engine's callback as the library does: a line, then the failed end.
void reportFailure(platform::FormatCallback callback, const std::string& oemText) {
    // The text pointer points into oemText, so it stays valid only during these two calls.
    platform::TextOutput output{1, oemText.c_str()};
    callback(fmifs_code::kOutput, 0, &output);
    std::uint8_t flag = 0;
    callback(fmifs_code::kDone, 0, &flag);
}

}  // namespace

// The dynamic_cast gives null when the in-process library does not offer the capacity-check
// choice; setCapacityCheck then changes only the service's setting.
FormatLibraryViaService::FormatLibraryViaService(DiskServiceClient& service, VolumeDevices& devices,
                                                 platform::FormatLibrary& inProcess,
                                                 std::string oemCodePage, bool allowFixedDrives)
    : m_service(service),
      m_devices(devices),
      m_inProcess(inProcess),
      m_inProcessCheck(dynamic_cast<platform::CapacityCheckChoice*>(&inProcess)),
      m_oemCodePage(std::move(oemCodePage)),
      m_allowFixedDrives(allowFixedDrives) {}

bool FormatLibraryViaService::load(std::string_view libraryName) {
    m_loaded = m_inProcess.load(libraryName);
    return m_loaded;
}

bool FormatLibraryViaService::hasEntry(std::string_view entryName) const {
    return m_inProcess.hasEntry(entryName);
}

std::optional<protocol::FormatRequestFields> FormatLibraryViaService::requestFor(
    const platform::FormatExArguments& arguments) {
    const std::u16string& root = arguments.root;
    const std::optional<platform::DriveRoot> driveRoot = platform::DriveRoot::parse(root);
    // A root in letter form must start with a capital A to Z; "e:\" gives no request and goes to
    // the in-process library.
    if (!driveRoot || (!driveRoot->isVolumePath() && (root[0] < u'A' || root[0] > u'Z'))) {
        return std::nullopt;
    }
    std::optional<VolumeDevice> device = m_devices.deviceFor(*driveRoot);
    // Image files and devices without a path stay in-process.
    if (!device || device->isImageFile || device->path.empty()) {
        return std::nullopt;
    }
    // The whole stick is named as the disk itself, which the service checks as such.
    const std::string path =
        arguments.wholeStick ? discovery::wholeDiskOf(device->path) : device->path;
    std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(path);
    if (!identity) {
        return std::nullopt;
    }
    protocol::FormatRequestFields request;
    request.device = *identity;
    request.root = driveRoot->text();
    request.fileSystemName = asciiOf(arguments.fileSystemName);
    request.labelUtf8 = platform::linux_os::utf16ToUtf8(arguments.label);
    // quickFormat is an integer flag: any nonzero value counts as quick.
    request.quick = arguments.quickFormat != 0;
    request.clusterSize = arguments.clusterSize;
    request.allowFixed = m_allowFixedDrives;
    request.oemCodePage = m_oemCodePage;
    request.checkCapacity = m_checkCapacity;
    request.wholeStick = arguments.wholeStick;
    // The partition end is sent only for a whole-stick format; otherwise it is zero.
    request.partitionEndBytes = arguments.wholeStick ? arguments.partitionEndBytes : 0;
    return request;
}

void FormatLibraryViaService::formatEx(const platform::FormatExArguments& arguments,
                                       platform::FormatCallback callback) {
    std::optional<protocol::FormatRequestFields> request = requestFor(arguments);
    if (!request) {
        // An image file, or something the in-process library refuses with its own words.
        m_inProcess.formatEx(arguments, callback);
        return;
    }
    std::string why;
    // A failed start and a failed send both report the rights text; why is empty when only the
    // send failed.
    if (!m_service.start(why) || !m_service.send(protocol::formatMessage(*request))) {
        const std::string text = rightsNeededText(request->root, request->device.name, why);
        // This first callback carries no data; the report line and the failed end follow through
        // reportFailure.
        std::uint32_t code = 6;
        callback(code, 0, nullptr);
        // The report text is converted to the configured OEM code page before the engine sees it.
        reportFailure(callback, platform::linux_os::utf8ToOem(text, m_oemCodePage));
        return;
    }
    // Returns only when the service sends done or goes away.
    relayRun(callback);
    // This runs however the relay ended: the root is given to partition 1 of the disk, e.g. the
    // path partitionDevicePath makes from "/dev/sdb" and 1.
    if (request->wholeStick) {
        // The stick's new partition stays the drive the user chose.
        m_devices.giveRootTo(*platform::DriveRoot::parse(arguments.root),
                             discovery::partitionDevicePath("/dev/" + request->device.name, 1));
    }
}

void FormatLibraryViaService::relayRun(platform::FormatCallback callback) {
    for (;;) {
        std::optional<protocol::Message> message = m_service.receive();
        // A service lost in mid-run becomes a failure line and a failed end, so the engine's run
        // still finishes.
        if (!message) {
            reportFailure(callback,
                          platform::linux_os::utf8ToOem(
                              "The disk service ended before the format did: the drive may "
                              "hold no usable file system. Format it again.",
                              m_oemCodePage));
            return;
        }
        if (message->name == "done") {
            return;
        }
        // Messages of any other name are skipped, and the loop waits for the next one.
        if (message->name != "callback") {
            continue;
        }
        // Missing fields parse as zero, so a callback without a percent reports 0.
        const auto code = numberOf<std::uint32_t>(message->field("code"));
        std::int32_t percent = numberOf<std::int32_t>(message->field("percent"));
        std::uint8_t flag = numberOf<std::uint8_t>(message->field("flag"));
        const std::string* text = message->field("text");
        // oem is a copy owned by this turn of the loop; output points into it only until the next
        // message.
        const std::string oem = text != nullptr ? *text : std::string();
        platform::TextOutput output{1, oem.c_str()};
        // Progress gets a pointer to the percent, done to the flag, output to the text structure;
        // any other code gets a null pointer.
        void* data = code == fmifs_code::kProgress ? static_cast<void*>(&percent)
                     : code == fmifs_code::kDone   ? static_cast<void*>(&flag)
                     : code == fmifs_code::kOutput ? static_cast<void*>(&output)
                                                   : nullptr;
        const std::uint8_t goOn = callback(code, 0, data);
        // Each relayed callback gets one answer; a zero return from the engine sends go=0.
        m_service.send(protocol::Message{"answer", {}}.with("go", goOn != 0 ? "1" : "0"));
    }
}

std::optional<format::PlanRefusal> FormatLibraryViaService::refusalOf(
    const platform::FormatExArguments& arguments) {
    std::optional<protocol::FormatRequestFields> request = requestFor(arguments);
    if (!request) {
        return std::nullopt;
    }
    // dryRun has the service make its checks only.
    request->dryRun = true;
    std::string why;
    if (!m_service.start(why) || !m_service.send(protocol::formatMessage(*request))) {
        return format::PlanRefusal{6, rightsNeededText(request->root, request->device.name, why)};
    }
    std::optional<protocol::Message> checked = m_service.receive();
    // Anything but a "checked" reply is a refusal with code 0.
    if (!checked || checked->name != "checked") {
        return format::PlanRefusal{0, "The disk service gave no answer."};
    }
    const std::string* reason = checked->field("reason");
    // No reason field means every check passed.
    if (reason == nullptr) {
        return std::nullopt;
    }
    // A missing or unparsable code gives 0.
    return format::PlanRefusal{numberOf<std::uint32_t>(checked->field("code")), *reason};
}

std::uint8_t FormatLibraryViaService::enableVolumeCompression(std::u16string_view root,
                                                              std::uint32_t enable) {
    return m_inProcess.enableVolumeCompression(root, enable);
}

void FormatLibraryViaService::setCapacityCheck(bool check) {
    m_checkCapacity = check;
    // The service's setting changes either way; the in-process library follows only when it offers
    // the choice.
    if (m_inProcessCheck != nullptr) {
        m_inProcessCheck->setCapacityCheck(check);
    }
}

void FormatLibraryViaService::release() {
    m_loaded = false;
    m_inProcess.release();
}

}  // namespace calvora::storage::client
