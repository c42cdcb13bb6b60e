#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace calvora::window::testing {

// Asks the condition every 20 ms until it holds (true) or the time is up (false).
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace calvora::window::testing
