#pragma once

#include <chrono>

namespace calvora::platform {

// Time that only moves forward, for measuring how long work takes (GetTickCount64). Unlike
// the wall clock it does not jump when the user or the network sets the time.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    // Time since a fixed but arbitrary point.
    virtual std::chrono::milliseconds now() = 0;
};

// The system's steady clock, the same on every platform.
class SteadyClock final : public MonotonicClock {
public:
    std::chrono::milliseconds now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace calvora::platform
