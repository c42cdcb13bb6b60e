#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The requests and replies between the window (or clvra-format) and the privileged disk
// service, one line each: a word that names the message, then key=value fields whose values
// are percent-encoded. Every field of a request is checked and bounded here, before the
// service looks at it.
namespace calvora::storage::protocol {

inline constexpr int kProtocolVersion = 4;
// No line, request or reply, is longer: a longer one is refused whole.
inline constexpr std::size_t kMaxLineBytes = 4096;

struct Message {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of key, or none.
    const std::string* field(std::string_view key) const;
    Message& with(std::string key, std::string value);
};

// The line without its line end: every byte outside '!'..'~', and '%' and '=', percent-encoded.
std::string encodeMessage(const Message& message);
// Empty (and why) for a malformed line.
std::optional<Message> decodeMessage(std::string_view line, std::string& error);

// A block device as the caller saw it. The service finds the device anew from these and
// formats it only when all of them still hold, so a medium swapped in the meantime is refused.
struct DeviceIdentity {
    std::string name;         // "sdb1", "loop5", "mmcblk0p1"
    std::uint32_t major = 0;  // the device number
    std::uint32_t minor = 0;
    std::string diskSequence;  // the disk's sequence number; empty where the kernel has none
};

struct HelloRequest {
    int version = 0;
};

struct FormatRequestFields {
    DeviceIdentity device;
    std::string root;            // "E:\", for the report's texts only
    std::string fileSystemName;  // "NTFS", "FAT", "FAT32", "EXFAT"
    std::string labelUtf8;
    bool quick = false;
    std::uint32_t clusterSize = 0;
    bool allowFixed = false;  // the caller asks to format a fixed drive
    std::string oemCodePage;  // of the texts and FAT labels: "CP437", "CP852", ...
    bool dryRun = false;      // every check, no write: answered by "checked"
    // The check for bad and fake capacity first: the whole surface before a full format, the
    // probe before a quick one.
    bool checkCapacity = false;
    // The device is a whole disk, given a new partition table with one partition that is then
    // formatted.
    bool wholeStick = false;
    // With wholeStick: where the new partition ends, in bytes (0: at the disk's end).
    std::uint64_t partitionEndBytes = 0;
};

// Every request that touches a device obeys the rules of a format: a fixed drive only when the
// caller asks for fixed drives (fixed=1) and polkit allows it the format-fixed action.

// The label, file system and sizes of a drive the caller may format; answered by "volume".
struct VolumeRequest {
    DeviceIdentity device;
    bool allowFixed = false;
};

// Unmounts the device's volumes and checks that it can be had alone, as a format's first step;
// answered by "release" with outcome=.
struct ReleaseRequest {
    DeviceIdentity device;
    bool allowFixed = false;
};

// Mounts the device's volume for the caller, in a folder the service chooses; answered by
// "mount" with the folder (path=) or why not (reason=).
struct MountRequest {
    DeviceIdentity device;
    bool allowFixed = false;
};

// Undoes a mount this service made for the caller; answered by "unmount" with done=1 or 0.
struct UnmountRequest {
    DeviceIdentity device;
};

// Sets (enable=1) or clears (enable=0) the compressed attribute of the NTFS volume's root
// folder; answered by "compress" with done=1 or 0 (and reason=).
struct CompressRequest {
    DeviceIdentity device;
    bool enable = true;
    bool allowFixed = false;
};

// Flushes the device's disk and powers it off as the kernel removes a USB disk, after the
// service's own checks (a removable USB disk, nothing of it mounted); answered by "power-off"
// with done=1 or 0 (and reason=).
struct PowerOffRequest {
    DeviceIdentity device;
    bool allowFixed = false;
};

// Probes the device for fake capacity, putting back every block the probe writes, after every
// refusal a format would give. Its progress comes as "callback" lines with code=0 and its
// report as lines with code=14, each answered as a format's; then "probe" with the verdict
// (outcome=done, stopped or failed; holds-all=1 when the stick holds all it claims; kept=1 when
// it holds what it held; error=) or why nothing was written (reason=).
struct ProbeRequest {
    DeviceIdentity device;
    bool allowFixed = false;
};

using Request =
    std::variant<HelloRequest, FormatRequestFields, VolumeRequest, ReleaseRequest, MountRequest,
                 UnmountRequest, CompressRequest, PowerOffRequest, ProbeRequest>;

struct RequestResult {
    std::optional<Request> request;
    std::string error;  // why the line is refused
};

// Parses and checks one request line.
RequestResult parseRequest(std::string_view line);

// The lines for each request, as the client sends them.
Message helloMessage();
Message formatMessage(const FormatRequestFields& request);
Message volumeMessage(const DeviceIdentity& device, bool allowFixed = false);
Message releaseMessage(const DeviceIdentity& device, bool allowFixed = false);
Message mountMessage(const DeviceIdentity& device, bool allowFixed = false);
Message unmountMessage(const DeviceIdentity& device);
Message compressMessage(const DeviceIdentity& device, bool enable, bool allowFixed = false);
Message powerOffMessage(const DeviceIdentity& device, bool allowFixed = false);
Message probeMessage(const DeviceIdentity& device, bool allowFixed = false);

// Whether a label's text is well-formed UTF-8 (shortest forms, no surrogates) without control
// characters (C0, DEL, C1) or the marks that turn the direction of the text around it.
bool isCleanLabelText(std::string_view text);

// The OEM code pages the service accepts.
bool isKnownOemCodePage(std::string_view name);

}  // namespace calvora::storage::protocol
