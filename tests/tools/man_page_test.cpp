// The man pages of clvra-format and clvra: they format without groff warnings and document every
// option that --help lists.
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

// The folder comes from CALVORA_SOURCE_DIR, else the current folder: "clvra" gives
// <folder>/resources/man/clvra.1.
std::string manPagePath(const std::string& page = "clvra-format") {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/resources/man/" + page + ".1";
}

// roff writes a minus as \-.
std::string withPlainMinus(std::string page) {
    // The search resumes at the replaced position, so "\-\-fs" becomes "--fs".
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
        page.replace(at, 2, "-");
    }
    return page;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, which the tests report together with
    // the path.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> longOptions(const std::string& text) {
    std::set<std::string> options;
    // Matches a double dash followed by lower-case words joined by dashes: "--allow-fixed" is
    // taken whole, "--help," as "--help", and "-h" not at all.
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert(it->str());
    }
    return options;
}

TEST(ManPage, DocumentsEveryOptionOfTheHelp) {
    const std::string page = withPlainMinus(readFile(manPagePath()));
    ASSERT_FALSE(page.empty()) << manPagePath();
    const std::set<std::string> documented = longOptions(page);
    // Only the options in the help must appear in the page; the page may document more.
    for (const std::string& option : longOptions(calvora::tools::kHelp)) {
        EXPECT_TRUE(documented.count(option)) << option << " is not in the man page";
    }
}

// clvra reads no option but these two (main.cpp answers them on the terminal).
TEST(ManPage, ClvraDocumentsItsOptions) {
    const std::string page = withPlainMinus(readFile(manPagePath("clvra")));
    ASSERT_FALSE(page.empty()) << manPagePath("clvra");
    // The set must match exactly, so any other long option in the page fails the test.
    EXPECT_EQ(longOptions(page), (std::set<std::string>{"--help", "--version"}));
}

TEST(ManPage, FormatsWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    }
    for (const char* page : {"clvra-format", "clvra"}) {
        // -ww turns on every warning and -z discards the formatted output, so anything read back
        // through 2>&1 is a warning or an error.
        const std::string command = "groff -man -Tutf8 -ww -z " + manPagePath(page) + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        // Both a zero exit status and an empty output are required.
        EXPECT_EQ(pclose(pipe), 0) << page;
        EXPECT_EQ(output, "") << page;
    }
}

}  // namespace
