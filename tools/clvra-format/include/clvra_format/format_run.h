#pragma once

#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <string>

#include "clvra_format/format_options.h"
#include "engine/Unit_formatdisk.h"
#include "platform/monotonic_clock.h"

namespace calvora::tools {

inline constexpr int kExitFormatted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitDriveCheck = 2;
inline constexpr int kExitUsage = 64;

// Where a run talks to the user: the report on out, progress and messages on err.
struct FormatRunIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    // A report line (ANSI code page) as the terminal shows it.
    std::function<std::string(const std::string&)> toTerminal = [](const std::string& line) {
        return line;
    };
    // True once the user asked to stop (Ctrl+C); the run then cancels the format.
    std::function<bool()> interruptRequested = [] { return false; };
    // What a full format's speed and time left are measured with: the volume's size in bytes
    // (0: the size the engine's drive query gives) and a clock (none: the system's).
    std::int64_t volumeBytes = 0;
    platform::MonotonicClock* clock = nullptr;
};

// Bad usage, --help and --version: prints the answer and returns the exit code; empty when
// the command line asks for work.
std::optional<int> answerWithoutWork(const ParseResult& parsed, const char* version);

// Asks on err whether to format `what`; false unless the answer is yes, and false without
// asking when the input is no terminal.
bool confirmFormat(const std::string& what, bool inputIsTerminal, std::istream& input,
                   std::FILE* err);

// Formats the drive at root with the engine, printing the report and the progress, with speed
// and time left unless the engine granted a quick format. label is in the ANSI code page. Returns
// the exit code: formatted, failed (or cancelled), or refused by the drive check.
int runFormat(const engine::EnginePlatform& platform, const std::string& root,
              const FormatOptions& options, const std::string& label, const FormatRunIo& io);

}  // namespace calvora::tools
