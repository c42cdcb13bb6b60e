#include "test_shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace calvora::testing {

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(("PATH=$PATH:/usr/sbin:/sbin; " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell(const std::string& command) {
    return runCommand(command).output;
}

bool haveTool(const std::string& name) {
    return runCommand("command -v " + name).status == 0;
}

}  // namespace calvora::testing
