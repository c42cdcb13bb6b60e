#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Several sticks formatted at once, one clvra-format process each (Linux).
namespace calvora::tools {

struct StickRun {
    std::string name;                    // how the stick is named on screen: "E:", "loop3"
    std::vector<std::string> arguments;  // the program and its arguments for this stick alone
    std::string reportPath;              // the file its report (stdout) goes to
};

// A file for a stick's report in folder that no file had before: clvra-report-<name>.txt,
// else clvra-report-<name>-2.txt, ...; created empty. Empty (and why) when none can be made.
std::string claimReportFile(const std::string& folder, const std::string& name, std::string& why);

// A stick's name for its report file: the drive letter, or the device's or image's file name
// with anything but letters, digits, '-', '_' and '.' made '_'.
std::string reportName(const std::string& target);

// Starts every run at once and waits for all. Each run's progress and messages come on err,
// one line per stick redrawn in place when err is a terminal, otherwise as plain lines that
// name the stick. Ctrl-C, a hang-up of the terminal or a TERM is passed on to every run; a
// killed caller leaves each run to finish alone. The exit codes, in order.
std::vector<int> runSideBySide(const std::vector<StickRun>& runs, std::FILE* err, bool terminal);

}  // namespace calvora::tools
