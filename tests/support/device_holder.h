#pragma once

#include <sys/types.h>

#include <string>

namespace calvora::testing {

// Another program holding a device open, as a running tool or a program reading the stick raw
// does: a child process of the test's that keeps the descriptor until release() or the end.
class DeviceHolder {
public:
    DeviceHolder() = default;
    ~DeviceHolder();
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    // True once the other program holds the device; exclusive: opened with O_EXCL, as a
    // mount or a partitioning tool holds it.
    bool hold(const std::string& device, bool exclusive = false);
    void release();

private:
    pid_t m_pid = 0;
};

}  // namespace calvora::testing
