/*
 * Encodes and decodes the one-line messages of the disk protocol and turns a decoded line into a
 * typed request. A message is a lower-case name followed by space-separated key=value fields, with
 * each value percent-encoded so that it never holds a space, '%' or '='. decodeMessage checks the
 * length, the form of the name and keys, the escapes, duplicate keys and the field count.
 * parseRequest then dispatches on the name to a parser that accepts only that request's keys and
 * checks each value. The *Message builders write the fields these parsers accept.
 */
#include "storage/protocol/disk_protocol.h"

#include "platform/drive_root.h"
#include "platform/hex_digit.h"

#include <algorithm>
#include <charconv>

namespace calvora::storage::protocol {
namespace {

// A message may carry at most 16 fields; decodeMessage refuses the 17th.
constexpr std::size_t kMaxFields = 16;
constexpr std::size_t kMaxNameBytes = 32;
constexpr std::size_t kMaxLabelBytes = 128;
// 20 digits is the length of the largest 64-bit unsigned number.
constexpr std::size_t kMaxSequenceDigits = 20;
// Both the major and the minor number are capped at 2^20 − 1 = 1048575.
constexpr std::uint32_t kMaxDeviceNumber = (1u << 20) - 1;

// Plain bytes are 0x21 to 0x7E except '%' and '='. Space, control bytes and every byte from 0x80
// upwards are escaped.
bool isPlain(unsigned char c) {
    return c > ' ' && c <= '~' && c != '%' && c != '=';
}

// Each escaped byte becomes '%' and two upper-case hex digits; for example "My Stick" becomes
// "My%20Stick", and the byte 0xC3 becomes "%C3".
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPlain(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A '%' needs two more characters after it, so "%4" at the end of a value gives none.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = platform::hexDigitValue(text[i + 1]);
        const int low = platform::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// One to longest bytes, each a lower-case ASCII letter, a digit or '-'; names and keys both go
// through this check.
bool isWord(std::string_view text, std::size_t longest) {
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

// Decimal only. Empty text, more than 20 characters, a sign, trailing text, overflow and values
// above largest all give none; for example "65537" against 65536 is refused.
template <typename Number>
std::optional<Number> number(std::string_view text, Number largest) {
    Number value{};
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > largest) {
        return std::nullopt;
    }
    return value;
}

// A missing flag counts as 0, so a request may leave out any flag that is off. Any value other
// than "0" or "1" gives none.
std::optional<bool> flag(const std::string* text) {
    if (text == nullptr || *text == "0") {
        return false;
    }
    if (*text == "1") {
        return true;
    }
    return std::nullopt;
}

// Checks that a message holds only the given keys.
bool onlyKeys(const Message& message, std::initializer_list<std::string_view> keys,
              std::string& error) {
    for (const auto& [key, value] : message.fields) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            error = "unknown field \"" + key + "\" in " + message.name;
            return false;
        }
    }
    return true;
}

std::optional<DeviceIdentity> deviceOf(const Message& message, std::string& error) {
    DeviceIdentity device;
    const std::string* name = message.field("name");
    const std::string* dev = message.field("dev");
    const std::string* seq = message.field("seq");
    if (name == nullptr || !isWord(*name, kMaxNameBytes)) {
        error = "a device name is letters, digits and '-', at most 32";
        return std::nullopt;
    }
    device.name = *name;
    // dev is split at its first ':', so "8:17" gives 8 and 17. "8", "8:", ":17" or "8:1:2" leave
    // one part that fails number and are refused.
    const std::size_t colon = dev != nullptr ? dev->find(':') : std::string::npos;
    std::optional<std::uint32_t> major, minor;
    if (colon != std::string::npos) {
        major = number<std::uint32_t>(std::string_view(*dev).substr(0, colon), kMaxDeviceNumber);
        minor = number<std::uint32_t>(std::string_view(*dev).substr(colon + 1), kMaxDeviceNumber);
    }
    if (!major || !minor) {
        error = "a device number is MAJOR:MINOR";
        return std::nullopt;
    }
    device.major = *major;
    device.minor = *minor;
    // seq may be absent or empty, and both leave diskSequence empty; otherwise it must be 1 to 20
    // digits.
    if (seq != nullptr && !seq->empty()) {
        if (seq->size() > kMaxSequenceDigits ||
            !std::all_of(seq->begin(), seq->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = "a disk sequence number is digits";
            return std::nullopt;
        }
        device.diskSequence = *seq;
    }
    return device;
}

// A result with only an error set, used for every refusal.
RequestResult refused(std::string error) {
    RequestResult result;
    result.error = std::move(error);
    return result;
}

RequestResult parseFormat(const Message& message) {
    std::string error;
    if (!onlyKeys(message,
                  {"name", "dev", "seq", "root", "fs", "label", "quick", "cluster", "fixed", "oem",
                   "dry-run", "capacity-check", "whole-stick", "end"},
                  error)) {
        return refused(error);
    }
    std::optional<DeviceIdentity> device = deviceOf(message, error);
    if (!device) {
        return refused(error);
    }
    FormatRequestFields request;
    request.device = *device;
    const std::string* root = message.field("root");
    // The caller's name of the drive, written in its one form: "E:\" or
    // "\\?\Volume{id}\" with the id in small letters.
    const std::optional<platform::DriveRoot> parsedRoot =
        root != nullptr ? platform::DriveRoot::parse(*root) : std::nullopt;
    // The root must already be in the one form that DriveRoot writes, so parse followed by text()
    // must give back the same bytes; for example "e:\" is refused.
    if (!parsedRoot || parsedRoot->text() != *root) {
        return refused("a root is a capital letter, ':' and '\\', or a volume path");
    }
    request.root = *root;
    const std::string* fs = message.field("fs");
    // Only these four upper-case names are accepted; "ntfs" is refused.
    if (fs == nullptr || (*fs != "NTFS" && *fs != "FAT" && *fs != "FAT32" && *fs != "EXFAT")) {
        return refused("the file system is NTFS, FAT, FAT32 or EXFAT");
    }
    request.fileSystemName = *fs;
    const std::string* label = message.field("label");
    if (label != nullptr) {
        if (label->size() > kMaxLabelBytes || !isCleanLabelText(*label)) {
            return refused(
                "a label is UTF-8 text of at most 128 bytes without control characters or "
                "direction marks");
        }
        request.labelUtf8 = *label;
    }
    std::optional<bool> quick = flag(message.field("quick"));
    std::optional<bool> fixed = flag(message.field("fixed"));
    std::optional<bool> dryRun = flag(message.field("dry-run"));
    std::optional<bool> capacityCheck = flag(message.field("capacity-check"));
    std::optional<bool> whole = flag(message.field("whole-stick"));
    // Every one of these flags must be absent, "0" or "1".
    if (!quick || !fixed || !dryRun || !capacityCheck || !whole) {
        return refused("quick, fixed, dry-run, capacity-check and whole-stick are 0 or 1");
    }
    request.wholeStick = *whole;
    if (const std::string* end = message.field("end")) {
        // end may be at most 2^60 bytes and needs whole-stick=1; for example "end=1073741824"
        // together with whole-stick=0 is refused.
        std::optional<std::uint64_t> bytes = number<std::uint64_t>(*end, 1ull << 60);
        if (!bytes || !*whole) {
            return refused(
                "end is where a whole stick's partition ends, in bytes, with whole-stick=1");
        }
        request.partitionEndBytes = *bytes;
    }
    request.quick = *quick;
    request.allowFixed = *fixed;
    request.dryRun = *dryRun;
    request.checkCapacity = *capacityCheck;
    if (const std::string* cluster = message.field("cluster")) {
        // cluster is 0 to 65536 bytes; whether 0 or any other value suits the file system is not
        // checked here.
        std::optional<std::uint32_t> bytes = number<std::uint32_t>(*cluster, 65536);
        if (!bytes) {
            return refused("a cluster size is 0 to 65536 bytes");
        }
        request.clusterSize = *bytes;
    }
    const std::string* oem = message.field("oem");
    // The OEM code page is the one field that must always be present.
    if (oem == nullptr || !isKnownOemCodePage(*oem)) {
        return refused("unknown OEM code page");
    }
    request.oemCodePage = *oem;
    RequestResult result;
    result.request = request;
    return result;
}

// An unmount names only the device; it has no fixed flag.
RequestResult parseUnmount(const Message& message) {
    std::string error;
    if (!onlyKeys(message, {"name", "dev", "seq"}, error)) {
        return refused(error);
    }
    std::optional<DeviceIdentity> device = deviceOf(message, error);
    if (!device) {
        return refused(error);
    }
    RequestResult result;
    result.request = UnmountRequest{*device};
    return result;
}

// A request that names a device and may ask for fixed drives (fixed=1).
template <typename DeviceRequest>
RequestResult parseDeviceRequest(const Message& message) {
    // Shared by volume, release, mount, power-off and probe, which all carry the device and an
    // optional fixed flag.
    std::string error;
    if (!onlyKeys(message, {"name", "dev", "seq", "fixed"}, error)) {
        return refused(error);
    }
    std::optional<DeviceIdentity> device = deviceOf(message, error);
    if (!device) {
        return refused(error);
    }
    std::optional<bool> fixed = flag(message.field("fixed"));
    if (!fixed) {
        return refused("fixed is 0 or 1");
    }
    DeviceRequest request;
    request.device = *device;
    request.allowFixed = *fixed;
    RequestResult result;
    result.request = request;
    return result;
}

RequestResult parseCompress(const Message& message) {
    std::string error;
    if (!onlyKeys(message, {"name", "dev", "seq", "enable", "fixed"}, error)) {
        return refused(error);
    }
    std::optional<DeviceIdentity> device = deviceOf(message, error);
    if (!device) {
        return refused(error);
    }
    const std::string* enableText = message.field("enable");
    // Unlike the other flags, enable must be present; without it the request is refused, not taken
    // as 0.
    std::optional<bool> enable = enableText != nullptr ? flag(enableText) : std::nullopt;
    std::optional<bool> fixed = flag(message.field("fixed"));
    if (!enable || !fixed) {
        return refused("enable and fixed are 0 or 1");
    }
    RequestResult result;
    result.request = CompressRequest{*device, *enable, *fixed};
    return result;
}

// name, dev and seq are always written, even when seq is empty ("seq="). fixed is written only
// when it is true, because its absence parses as 0.
Message deviceMessage(std::string name, const DeviceIdentity& device, bool allowFixed) {
    Message message{std::move(name), {}};
    message.with("name", device.name)
        .with("dev", std::to_string(device.major) + ":" + std::to_string(device.minor))
        .with("seq", device.diskSequence);
    if (allowFixed) {
        message.with("fixed", "1");
    }
    return message;
}

// The code point that starts at text[i] and its length in bytes; none for a byte sequence
// that is not the shortest UTF-8 form of a scalar value.
std::optional<std::pair<char32_t, std::size_t>> codePointAt(std::string_view text, std::size_t i) {
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0. i must be less than
    // text.size().
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) {
        return std::nullopt;
    }
    // For example "é" is C3 A9: the lead gives length 2, and (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) =
    // 0xE9.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t value = lead & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms are refused; for example C0 80 decodes to 0, which is below 0x80. Surrogates
    // and values above 0x10FFFF are refused as well.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::make_pair(value, length);
}

// Control characters, and the marks that reorder the text around them on screen (a label that
// shows as another name).
bool isControlOrDirectionMark(char32_t c) {
    // C0 controls, DEL and the C1 range, the Arabic letter mark, LRM and RLM, the embedding and
    // override marks U+202A to U+202E, and the isolates U+2066 to U+2069.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// A linear search that returns the first match. decodeMessage refuses duplicate keys, so a decoded
// message holds each key at most once.
const std::string* Message::field(std::string_view key) const {
    for (const auto& [name, value] : fields) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

// Appends without checking for duplicates and returns the message so that calls can be chained.
Message& Message::with(std::string key, std::string value) {
    fields.emplace_back(std::move(key), std::move(value));
    return *this;
}

// Keys are written as they are and only values are encoded; for example, a message named "format"
// with the label "A B" gives "format label=A%20B".
std::string encodeMessage(const Message& message) {
    std::string line = message.name;
    for (const auto& [key, value] : message.fields) {
        line += ' ' + key + '=' + percentEncoded(value);
    }
    return line;
}

std::optional<Message> decodeMessage(std::string_view line, std::string& error) {
    if (line.size() > kMaxLineBytes) {
        error = "line too long";
        return std::nullopt;
    }
    Message message;
    std::size_t start = 0;
    bool first = true;
    // The loop runs while start <= size, so a trailing space or two spaces in a row give an empty
    // word, which fails the key=value check. A lone name such as "probe" gives a message with no
    // fields, and an empty line fails the name check.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        const std::string_view word = line.substr(start, end - start);
        if (first) {
            if (!isWord(word, kMaxNameBytes)) {
                error = "a message starts with its name";
                return std::nullopt;
            }
            message.name = word;
            first = false;
        } else {
            const std::size_t equals = word.find('=');
            if (equals == std::string_view::npos ||
                !isWord(word.substr(0, equals), kMaxNameBytes)) {
                error = "a field is key=value";
                return std::nullopt;
            }
            const std::string key(word.substr(0, equals));
            std::optional<std::string> value = percentDecoded(word.substr(equals + 1));
            if (!value) {
                error = "a value has a broken %-escape";
                return std::nullopt;
            }
            // A key that appears twice, or a 17th field, is refused.
            if (message.field(key) != nullptr || message.fields.size() >= kMaxFields) {
                error = "a field twice, or too many fields";
                return std::nullopt;
            }
            message.fields.emplace_back(key, std::move(*value));
        }
        start = end + 1;
    }
    return message;
}

RequestResult parseRequest(std::string_view line) {
    std::string error;
    std::optional<Message> message = decodeMessage(line, error);
    if (!message) {
        return refused(error);
    }
    if (message->name == "hello") {
        if (!onlyKeys(*message, {"version"}, error)) {
            return refused(error);
        }
        const std::string* version = message->field("version");
        // The qualified name is needed because the local variable named number is already in scope
        // within its own initializer. The version is 0 to 1000.
        std::optional<int> number = version ? protocol::number<int>(*version, 1000) : std::nullopt;
        if (!number) {
            return refused("hello names a version");
        }
        RequestResult result;
        result.request = HelloRequest{*number};
        return result;
    }
    if (message->name == "format") {
        return parseFormat(*message);
    }
    if (message->name == "volume") {
        return parseDeviceRequest<VolumeRequest>(*message);
    }
    if (message->name == "release") {
        return parseDeviceRequest<ReleaseRequest>(*message);
    }
    if (message->name == "mount") {
        return parseDeviceRequest<MountRequest>(*message);
    }
    if (message->name == "unmount") {
        return parseUnmount(*message);
    }
    if (message->name == "compress") {
        return parseCompress(*message);
    }
    if (message->name == "power-off") {
        return parseDeviceRequest<PowerOffRequest>(*message);
    }
    if (message->name == "probe") {
        return parseDeviceRequest<ProbeRequest>(*message);
    }
    // Any name not listed above is refused, and the name is quoted back in the error.
    return refused("unknown request \"" + message->name + "\"");
}

Message helloMessage() {
    return Message{"hello", {}}.with("version", std::to_string(kProtocolVersion));
}

Message formatMessage(const FormatRequestFields& request) {
    Message message = deviceMessage("format", request.device, false);
    // label and cluster are always written, even when empty or 0, and both parse back. whole-stick
    // is written only when set, and end only together with it and only when it is non-zero.
    message.with("root", request.root)
        .with("fs", request.fileSystemName)
        .with("label", request.labelUtf8)
        .with("quick", request.quick ? "1" : "0")
        .with("cluster", std::to_string(request.clusterSize))
        .with("fixed", request.allowFixed ? "1" : "0")
        .with("oem", request.oemCodePage)
        .with("dry-run", request.dryRun ? "1" : "0")
        .with("capacity-check", request.checkCapacity ? "1" : "0");
    if (request.wholeStick) {
        message.with("whole-stick", "1");
    }
    if (request.wholeStick && request.partitionEndBytes != 0) {
        message.with("end", std::to_string(request.partitionEndBytes));
    }
    return message;
}

Message volumeMessage(const DeviceIdentity& device, bool allowFixed) {
    return deviceMessage("volume", device, allowFixed);
}

Message releaseMessage(const DeviceIdentity& device, bool allowFixed) {
    return deviceMessage("release", device, allowFixed);
}

Message mountMessage(const DeviceIdentity& device, bool allowFixed) {
    return deviceMessage("mount", device, allowFixed);
}

Message unmountMessage(const DeviceIdentity& device) {
    return deviceMessage("unmount", device, false);
}

Message compressMessage(const DeviceIdentity& device, bool enable, bool allowFixed) {
    return deviceMessage("compress", device, allowFixed).with("enable", enable ? "1" : "0");
}

Message powerOffMessage(const DeviceIdentity& device, bool allowFixed) {
    return deviceMessage("power-off", device, allowFixed);
}

Message probeMessage(const DeviceIdentity& device, bool allowFixed) {
    return deviceMessage("probe", device, allowFixed);
}

// Empty text passes. Invalid UTF-8 fails at the first bad sequence, and any control character or
// direction mark also fails.
bool isCleanLabelText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = codePointAt(text, i);
        if (!decoded || isControlOrDirectionMark(decoded->first)) {
            return false;
        }
        i += decoded->second;
    }
    return true;
}

bool isKnownOemCodePage(std::string_view name) {
    static constexpr std::string_view kKnown[] = {"CP437", "CP850", "CP852", "CP855", "CP857",
                                                  "CP860", "CP861", "CP862", "CP863", "CP865",
                                                  "CP866", "CP869", "CP737", "CP775"};
    // An exact, case-sensitive match against this fixed list, so "cp437" is refused.
    return std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
}

}  // namespace calvora::storage::protocol
