/*
 * Waits for a child process to end by polling until a deadline, kills and collects it once the
 * deadline passes, and gives its exit code only when it exited normally.
 */
#include "platform/linux/child_reaping.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace calvora::platform::linux_os {

std::optional<int> reapBefore(pid_t child, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            // Blocks after SIGKILL so the killed child is collected and leaves no zombie, retrying
            // only on EINTR.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        ::usleep(5000);
    }
    // A child ended by a signal gives none.
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return std::nullopt;
}

}  // namespace calvora::platform::linux_os
