#include "clvra_format_fixture.h"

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

std::string programUnderTest() {
    const char* other = std::getenv("CALVORA_TEST_CLVRA_FORMAT");
    return other != nullptr && *other != '\0' ? other : CLVRA_FORMAT_PROGRAM;
}

ClvraFormatTest::ClvraFormatTest() : folder(m_sticks.folder().string()) {
    // Other users (the tests' ordinary user) reach the images only where the test says so.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
}

ClvraFormatTest::~ClvraFormatTest() = default;

void ClvraFormatTest::SetUp() {
    if (!haveTool("mkfs.fat") || !haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
}

ProgramRun ClvraFormatTest::run(const std::string& arguments, const std::string& prefix) {
    const calvora::testing::SeparateOutput output = calvora::testing::runSeparately(
        "cd " + folder + " && " + prefix + " " + programUnderTest() + " " + arguments);
    ProgramRun result;
    result.exitCode = output.status;
    result.stdoutText = output.out;
    result.stderrText = output.err;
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

}  // namespace calvora::tools::testing
