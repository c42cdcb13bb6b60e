#pragma once

namespace calvora::platform {

// The check for bad and fake capacity that a full format can make before its zeros: a test
// pattern written over the whole drive and read back. "FormatEx" takes no argument for it, so
// the choice is made beforehand and holds for the calls that follow. A quick format never
// checks.
class CapacityCheckChoice {
public:
    virtual ~CapacityCheckChoice() = default;

    virtual void setCapacityCheck(bool check) = 0;
};

}  // namespace calvora::platform
