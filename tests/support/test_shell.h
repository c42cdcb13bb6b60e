#pragma once

#include <string>

namespace calvora::testing {

struct CommandResult {
    int status = -1;  // the exit status; -1 when the command did not end by itself
    std::string output;
};

// Runs a shell command with the sbin folders on PATH (where losetup, partx and the mkfs tools
// live); its exit status and its standard output and error together. Of a list ("a && b") only
// the last command's error joins the output: the others' goes to the test's own.
CommandResult runCommand(const std::string& command);

// The same, when only the output matters.
std::string shell(const std::string& command);

struct SeparateOutput {
    int status = -1;  // as in CommandResult
    std::string out;
    std::string err;
};

// The same with nothing on standard input and the standard output and error apart, for
// programs that write their report to one and their messages to the other.
SeparateOutput runSeparately(const std::string& command);

// Whether the tool is on PATH or in the sbin folders.
bool haveTool(const std::string& name);

}  // namespace calvora::testing
