/*
 * Looks up a block device's udev properties by its "major:minor" text and turns them into the
 * label and file system the drive list shows. The class owns one libudev context for its whole
 * lifetime and releases it in the destructor. record() parses the number, asks libudev for that
 * block device and copies its properties only when udevd has initialized it, so a system without
 * udevd reads as having no record. udevLabel and udevFileSystem then work on the copied map alone,
 * without touching the device again.
 */
#include "storage/discovery/libudev_database.h"

#include "platform/hex_digit.h"

#include <libudev.h>
#include <sys/sysmacros.h>

#include <charconv>

namespace calvora::storage::discovery {
namespace {

// "8:17" → the device number; none for anything else.
std::optional<dev_t> parseDevNumber(const std::string& text) {
    // The colon splits the text, and both halves must parse completely: "8:", ":17" and "8:17x"
    // all give none.
    const std::size_t colon = text.find(':');
    unsigned major = 0;
    unsigned minor = 0;
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const char* end = text.data() + text.size();
    const auto [majorEnd, majorError] = std::from_chars(text.data(), text.data() + colon, major);
    const auto [minorEnd, minorError] = std::from_chars(text.data() + colon + 1, end, minor);
    // Checking each end pointer refuses text such as "8x:17", where the major's parse stops at the
    // x before ever reaching the colon.
    if (majorError != std::errc() || minorError != std::errc() || majorEnd != text.data() + colon ||
        minorEnd != end) {
        return std::nullopt;
    }
    return makedev(major, minor);
}

}  // namespace

// udev_new may give null; record() then answers none for every device rather than the constructor
// failing.
LibudevDatabase::LibudevDatabase() : m_udev(udev_new()) {}

LibudevDatabase::~LibudevDatabase() {
    if (m_udev != nullptr) {
        udev_unref(m_udev);
    }
}

std::optional<UdevRecord> LibudevDatabase::record(const std::string& devNumber) {
    const std::optional<dev_t> number = parseDevNumber(devNumber);
    if (m_udev == nullptr || !number) {
        return std::nullopt;
    }
    // 'b' asks for the block device with that number, not a character device that happens to share
    // it.
    udev_device* device = udev_device_new_from_devnum(m_udev, 'b', *number);
    if (device == nullptr) {
        return std::nullopt;
    }
    // Stays none unless udevd has processed the device, which sends ListedVolumes back to reading
    // the medium itself.
    std::optional<UdevRecord> record;
    // Without udevd's record there are only the kernel's own few properties.
    if (udev_device_get_is_initialized(device) > 0) {
        record.emplace();
        for (udev_list_entry* entry = udev_device_get_properties_list_entry(device);
             entry != nullptr; entry = udev_list_entry_get_next(entry)) {
            const char* name = udev_list_entry_get_name(entry);
            const char* value = udev_device_get_property_value(device, name);
            if (name != nullptr && value != nullptr) {
                (*record)[name] = value;
            }
        }
    }
    // Released on both paths; the map holds its own std::string copies, so nothing in it points
    // into the device.
    udev_device_unref(device);
    return record;
}

std::string udevValue(const UdevRecord& record, const std::string& key) {
    const auto found = record.find(key);
    return found != record.end() ? found->second : std::string();
}

std::string udevLabel(const UdevRecord& record) {
    const std::string encoded = udevValue(record, "ID_FS_LABEL_ENC");
    if (encoded.empty()) {
        return udevValue(record, "ID_FS_LABEL");
    }
    std::string label;
    // A backslash, an x and two hex digits become one byte: "My\x20Stick" turns into "My Stick". A
    // backslash not followed by that exact shape is copied as it stands.
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
            platform::hexDigitValue(encoded[i + 2]) >= 0 &&
            platform::hexDigitValue(encoded[i + 3]) >= 0) {
            label += static_cast<char>(platform::hexDigitValue(encoded[i + 2]) * 16 +
                                       platform::hexDigitValue(encoded[i + 3]));
            i += 3;
        } else {
            label += encoded[i];
        }
    }
    return label;
}

// The type alone decides: a record that carries a label but no ID_FS_TYPE gives none.
std::optional<ProbedFileSystem> udevFileSystem(const UdevRecord& record) {
    ProbedFileSystem found{udevValue(record, "ID_FS_TYPE"), udevValue(record, "ID_FS_VERSION"),
                           udevLabel(record), udevValue(record, "ID_FS_UUID")};
    if (found.type.empty()) {
        return std::nullopt;
    }
    return found;
}

}  // namespace calvora::storage::discovery
