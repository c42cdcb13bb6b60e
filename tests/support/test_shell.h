#pragma once

#include <string>

namespace calvora::testing {

struct CommandResult {
    int status = -1;  // the exit status; -1 when the command did not end by itself
    std::string output;
};

// Runs a shell command with the sbin folders on PATH (where losetup, partx and the mkfs tools
// live); its exit status and its standard output and error together.
CommandResult runCommand(const std::string& command);

// The same, when only the output matters.
std::string shell(const std::string& command);

// Whether the tool is on PATH or in the sbin folders.
bool haveTool(const std::string& name);

}  // namespace calvora::testing
