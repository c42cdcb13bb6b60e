/*
 * Builds the program log's header lines: a rule of 36 '=' characters, the program's name, the
 * version and the maker's lines, closed by another rule.
 */
#include <string>

#include "app/log_files.h"

namespace calvora::app {

namespace {

// The maker's lines of the header.
constexpr std::string_view kMakerWeb = "https://calvora.example";
constexpr std::string_view kMakerMail = "info(a)calvora.example";
constexpr std::string_view kMakerCountry = "European Union";
constexpr std::string_view kCopyrightNotice = "(c) 2026 The Calvora authors";

constexpr std::size_t kHeaderWidth = 36;

// Pads shorter text with spaces to 36 characters; longer text is returned whole.
std::string padded(std::string text) {
    if (text.size() < kHeaderWidth) {
        text.append(kHeaderWidth - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::vector<std::string> programLogHeader(std::string_view fileVersionText) {
    const std::string rule(kHeaderWidth, '=');
    // The name and version lines are not passed through padded.
    return {
        rule,
        "         CALVORA         ",
        rule,
        "Version : " + std::string(fileVersionText) + "      ",
        padded("Web : " + std::string(kMakerWeb)),
        padded("mail : " + std::string(kMakerMail)),
        padded("Country : " + std::string(kMakerCountry)),
        padded(std::string(kCopyrightNotice)),
        rule,
    };
}

}  // namespace calvora::app
