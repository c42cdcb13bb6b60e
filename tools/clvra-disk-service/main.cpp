// clvra-disk-service: the one program of Calvora that runs with rights. pkexec starts it for
// the window or clvra-format; it answers their requests on its standard input and output and
// ends when its caller goes (its input ends).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/polkit_check.h"
#include "storage/disk_service.h"
#include "storage/line_channel.h"

int main() {
    if (::geteuid() != 0) {
        std::fputs("clvra-disk-service: runs as root, started through pkexec by Calvora\n", stderr);
        return 1;
    }
    if (::isatty(STDIN_FILENO) != 0) {
        std::fputs("clvra-disk-service: speaks only to Calvora, not to a terminal\n", stderr);
        return 1;
    }
    // A caller that goes is noticed as the end of the input, never as a signal in mid-write;
    // Ctrl-C on the caller's terminal is the caller's to answer, through the callbacks.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::umask(077);

    calvora::storage::LineChannel channel(STDIN_FILENO, STDOUT_FILENO);
    calvora::storage::DiskServiceSettings settings;
    // A fixed drive needs its own authorization, asked of polkit for the caller (this program's
    // parent: pkexec became this program) every time, never kept.
    const pid_t caller = ::getppid();
    settings.mayFormatFixed = [caller] {
        namespace lx = calvora::platform::linux_os;
        return lx::checkAuthorization(lx::kFormatFixedActionId, caller, true) ==
               lx::PolkitAnswer::Authorized;
    };
    calvora::storage::DiskService service(channel, settings);
    return service.run();
}
