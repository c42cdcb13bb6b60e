/*
 * Runs shell commands for tests with the sbin folders added to PATH. runCommand collects combined
 * output through popen, and runSeparately sends stdout and stderr to two temporary files, which it
 * reads back and deletes. haveTool asks the shell whether a command exists. The status is the
 * command's own exit code, or -1 when it did not exit normally.
 */
#include "test_shell.h"

#include <sys/wait.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace calvora::testing {
namespace {

// A new empty file in the temporary folder, for one stream of one command.
std::string newStreamFile() {
    std::string path = (std::filesystem::temp_directory_path() / "calvora-stream-XXXXXX").string();
    // mkstemp creates the file, so the name is reserved; the descriptor is closed because the
    // shell reopens the file by name.
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) {
        ::close(fd);
    }
    return path;
}

// The file's content; the file goes.
std::string takeContent(const std::string& path) {
    std::stringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    std::filesystem::remove(path);
    return content.str();
}

// A failure reported as -1 and a command ended by a signal both give -1.
int exitStatus(int status) {
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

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
    result.status = exitStatus(::pclose(pipe));
    return result;
}

std::string shell(const std::string& command) {
    return runCommand(command).output;
}

SeparateOutput runSeparately(const std::string& command) {
    const std::string out = newStreamFile();
    const std::string err = newStreamFile();
    // The braces and the newline group the whole command, so several commands or a trailing
    // comment all share the redirections.
    const int status = std::system(
        ("PATH=$PATH:/usr/sbin:/sbin; { " + command + "\n} >" + out + " 2>" + err + " </dev/null")
            .c_str());
    return {exitStatus(status), takeContent(out), takeContent(err)};
}

bool haveTool(const std::string& name) {
    return runCommand("command -v " + name).status == 0;
}

}  // namespace calvora::testing
