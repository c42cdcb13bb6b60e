// The man page of clvra-format: it formats without groff warnings and documents every option
// that --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "clvra_format/format_options.h"

namespace {

std::string manPagePath() {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/resources/man/clvra-format.1";
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> longOptions(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert(it->str());
    }
    return options;
}

TEST(ManPage, DocumentsEveryOptionOfTheHelp) {
    std::string page = readFile(manPagePath());
    ASSERT_FALSE(page.empty()) << manPagePath();
    // roff writes a minus as \-.
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
        page.replace(at, 2, "-");
    }
    const std::set<std::string> documented = longOptions(page);
    for (const std::string& option : longOptions(calvora::tools::kHelp)) {
        EXPECT_TRUE(documented.count(option)) << option << " is not in the man page";
    }
}

TEST(ManPage, FormatsWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    }
    const std::string command = "groff -man -Tutf8 -ww -z " + manPagePath() + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "");
}

}  // namespace
