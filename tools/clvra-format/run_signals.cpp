#include "clvra_format/run_signals.h"

#include <signal.h>

#include <initializer_list>

namespace calvora::tools {
namespace {

// Caught rather than ignored: a caught signal returns to its default in the mkfs tools a run
// starts, an ignored one would stay ignored there.
void dropWrite(int) {}

}  // namespace

void answerRunSignals(void (*onStop)(int)) {
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &stop, nullptr);
    }
    struct sigaction broken {};
    broken.sa_handler = dropWrite;
    broken.sa_flags = SA_RESTART;
    sigemptyset(&broken.sa_mask);
    sigaction(SIGPIPE, &broken, nullptr);
}

}  // namespace calvora::tools
