#pragma once

#include <string>

namespace calvora::platform {

// What became of a request to power a drive off.
struct PowerOffResult {
    bool done = false;
    // Why not, in English; empty when done.
    std::string reason;
};

// Safely removes the medium behind a drive letter, as the desktop's "Safely remove" does
// (CM_Request_Device_Eject): flushes it, releases it and powers it off, after checking that it
// is a removable USB drive that nothing uses.
class DrivePowerOff {
public:
    virtual ~DrivePowerOff() = default;

    virtual PowerOffResult powerOff(char letter) = 0;
};

}  // namespace calvora::platform
