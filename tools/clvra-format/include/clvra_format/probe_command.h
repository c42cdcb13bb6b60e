#pragma once

#include "clvra_format/format_options.h"

namespace calvora::tools {

// clvra-format --probe TARGET: the quick probe for fake capacity on the one drive named, after
// every refusal and the question, keeping the drive's data. Prints what was found and what the
// drive holds afterwards; exit 0 when it holds what it claims, kExitFailed otherwise.
// interrupted is polled between blocks: a stop puts back what was written.
int probeTarget(const FormatOptions& options, bool (*interrupted)());

}  // namespace calvora::tools
