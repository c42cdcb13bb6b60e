// clvra-disk-service: the one program of Calvora that runs with rights. pkexec starts it for
// the window or clvra-format; it answers their requests on its standard input and output and
// ends when its caller goes (its input ends).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "clvra_format/run_signals.h"
#include "platform/linux/polkit_check.h"
#include "storage/protocol/line_channel.h"
#include "storage/service/disk_service.h"

namespace {

volatile sig_atomic_t g_runUnderway = 0;
volatile sig_atomic_t g_endAsked = 0;

// Ctrl-C and a hang-up on the caller's terminal are the caller's to answer, through the
// callbacks. SIGTERM ends an idle service at once; a run that has started finishes its rescue
// first, stopped as an Abort would stop it, and the service ends after its answer.
void onSignal(int signal) {
    if (signal != SIGTERM) {
        return;
    }
    if (g_runUnderway == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::raise(SIGTERM);
        return;
    }
    g_endAsked = 1;
}

}  // namespace

int main() {
    if (::geteuid() != 0) {
        std::fputs("clvra-disk-service: runs as root, started through pkexec by Calvora\n", stderr);
        return 1;
    }
    if (::isatty(STDIN_FILENO) != 0) {
        std::fputs("clvra-disk-service: speaks only to Calvora, not to a terminal\n", stderr);
        return 1;
    }
    // A caller that goes is noticed as the end of the input, never as a signal in mid-write.
    // Caught rather than ignored, so that the mkfs tools a run starts get the defaults back.
    calvora::tools::answerRunSignals(onSignal);
    ::umask(077);

    namespace lx = calvora::platform::linux_os;
    // The caller is fixed before its first word is read: this program's parent (pkexec became
    // this program) by pid and start time, and the user pkexec was started by. Whatever the
    // parent becomes later (root, through another set-user-id program), or whatever process
    // gets its pid, polkit is asked about that user, and not at all once the parent has gone.
    std::string why;
    const std::optional<lx::ProcessIdentity> caller =
        lx::pinCaller(::getppid(), std::getenv("PKEXEC_UID"), "/proc", why);
    if (!caller) {
        std::fprintf(stderr, "clvra-disk-service: who started it cannot be told: %s\n",
                     why.c_str());
        return 1;
    }
    calvora::storage::protocol::LineChannel channel(STDIN_FILENO, STDOUT_FILENO);
    calvora::storage::service::DiskServiceSettings settings;
    settings.askPolkit = [subject = *caller](const std::string& actionId, bool interactive) {
        // A parent that went is nobody's to ask about: its pid may already be another's, even
        // one started within the same clock tick.
        if (::getppid() != subject.pid) {
            return lx::PolkitAnswer::NotAuthorized;
        }
        return lx::checkCallerAuthorization(actionId, subject, interactive);
    };
    settings.runUnderway = [](bool underway) { g_runUnderway = underway ? 1 : 0; };
    settings.endAsked = [] { return g_endAsked != 0; };
    calvora::storage::service::DiskService service(channel, settings);
    return service.run();
}
