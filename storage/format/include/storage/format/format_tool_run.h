#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::storage::format {

struct ToolRunResult {
    bool started = false;
    int exitStatus = -1;  // the tool's exit status; -1 when it did not exit normally
    std::string error;    // why it could not be started, or how it ended when not normally
};

// Runs a tool to its end with standard output and error joined, in the C.UTF-8 locale so its
// text is UTF-8 and mkfs.fat reads labels as UTF-8. Each complete output line goes to onLine
// (without its line end); onTick runs at least every 100 ms while the tool runs.
// inheritedFd, when given, stays open in the tool under the same number, so the tool can be
// named the device as /proc/self/fd/N: the device this process holds, not whatever the name
// stands for by then.
ToolRunResult runTool(const std::vector<std::string>& arguments,
                      const std::function<void(std::string_view line)>& onLine,
                      const std::function<void()>& onTick, int inheritedFd = -1);

// The tool's path: the first executable file of that name in the directories, or empty.
// Relative directories are passed over.
std::string findTool(const std::string& name, const std::vector<std::string>& directories);

// The system's own tool folders (/usr/local/sbin ... /bin) that only root can change. PATH is
// not consulted: the tools run with the caller's rights, often root's.
std::vector<std::string> defaultToolDirectories();

}  // namespace calvora::storage::format
