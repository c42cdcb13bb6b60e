#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace calvora::platform {

// What tells one medium from another behind the same drive letter: a stick pulled and another
// put in its place may get the same letter, and even the same device name.
struct DriveIdentity {
    std::string device;  // the device the letter stands for
    std::string serial;  // the medium's serial number or volume serial; empty when it has none
    std::int64_t sizeBytes = -1;

    bool operator==(const DriveIdentity&) const = default;
};

// The identity of the medium behind a drive letter, asked afresh at every call.
class DriveIdentities {
public:
    virtual ~DriveIdentities() = default;

    // Empty when the letter names no drive now.
    virtual std::optional<DriveIdentity> identityOf(char letter) = 0;
};

}  // namespace calvora::platform
