#pragma once

namespace calvora::tools {

// The signals a format run answers on Linux. Ctrl-C, SIGTERM and a terminal that hangs up
// (SIGHUP) call onStop, which only sets a flag: the run stops where it safely can, so one that
// has started writing still writes its rescue file system. A reader of stdout or stderr that
// has gone (SIGPIPE) fails that one write, never the run.
void answerRunSignals(void (*onStop)(int));

}  // namespace calvora::tools
