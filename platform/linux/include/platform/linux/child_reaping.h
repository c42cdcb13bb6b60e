#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace calvora::platform::linux_os {

// Waits for a child process until the deadline, then kills it; its exit status when it exited
// by itself, none when it was killed or did not exit normally.
std::optional<int> reapBefore(pid_t child, std::chrono::steady_clock::time_point deadline);

}  // namespace calvora::platform::linux_os
