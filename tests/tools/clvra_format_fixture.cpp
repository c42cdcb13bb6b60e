#include "clvra_format_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace calvora::tools::testing {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return output;
}

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1 || test -x /usr/sbin/" + name +
                        " || test -x /sbin/" + name)
                           .c_str()) == 0;
}

std::string programUnderTest() {
    const char* other = std::getenv("CALVORA_TEST_CLVRA_FORMAT");
    return other != nullptr && *other != '\0' ? other : CLVRA_FORMAT_PROGRAM;
}

ClvraFormatTest::ClvraFormatTest() {
    std::string base = (std::filesystem::temp_directory_path() / "clvra-format-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    folder = mkdtemp(name.data());
    // Other users (the tests' ordinary user) reach the images only where the test says so.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
}

ClvraFormatTest::~ClvraFormatTest() {
    for (const std::string& loop : loops) {
        shell("losetup -d " + loop);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void ClvraFormatTest::SetUp() {
    if (!haveTool("mkfs.fat") || !haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
}

ProgramRun ClvraFormatTest::run(const std::string& arguments, const std::string& prefix) {
    const std::string out = folder + "/stdout";
    const std::string err = folder + "/stderr";
    const std::string command = "cd " + folder + " && " + prefix + " " + programUnderTest() + " " +
                                arguments + " >" + out + " 2>" + err + " </dev/null";
    int status = std::system(command.c_str());
    ProgramRun result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.stdoutText = readFile(out);
    result.stderrText = readFile(err);
    std::istringstream lines(result.stdoutText);
    std::string line;
    while (std::getline(lines, line)) {
        result.stdoutLines.push_back(line);
    }
    return result;
}

std::string ClvraFormatTest::blkid(const std::string& path, const std::string& tag) {
    std::string value = shell("blkid -p -s " + tag + " -o value " + path);
    return value.substr(0, value.find('\n'));
}

std::string ClvraFormatTest::attachLoop(const std::string& image, bool readOnly) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(image, error);
    if (error || file.parent_path() != std::filesystem::canonical(folder) ||
        !std::filesystem::is_regular_file(file)) {
        ADD_FAILURE() << "refusing to attach " << image << ": not an image of this test";
        return {};
    }
    std::string loop = shell(std::string("losetup --find --show ") +
                             (readOnly ? "--read-only " : "") + file.string());
    loop = loop.substr(0, loop.find('\n'));
    if (!loop.starts_with("/dev/loop")) {
        ADD_FAILURE() << "losetup: " << loop;
        return {};
    }
    loops.push_back(loop);
    return loop;
}

}  // namespace calvora::tools::testing
