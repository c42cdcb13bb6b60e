/*
 * Keeps a device open from a forked child process; the child reports over a pipe whether its open
 * succeeded, then pauses until release() kills and reaps it.
 */
#include "device_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace calvora::testing {

DeviceHolder::~DeviceHolder() {
    release();
}

bool DeviceHolder::hold(const std::string& device, bool exclusive) {
    // Any earlier child goes first, so one object runs at most one holder.
    release();
    int ready[2];
    if (::pipe(ready) != 0) {
        return false;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        const int flags = O_RDONLY | (exclusive ? O_EXCL : 0);
        const char held = ::open(device.c_str(), flags) >= 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // It says so only after its open.
    char held = 0;
    // A failed fork, or a child dying before writing (read returns 0), yields false.
    const bool holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
    return holds;
}

void DeviceHolder::release() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Reset so the destructor and the next hold() never signal an already-reaped pid.
    m_pid = 0;
}

}  // namespace calvora::testing
