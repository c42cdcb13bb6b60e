/*
 * Parses the update control file, a text of "[section]" headers and "key = value" lines, into a
 * ControlFile. readSections first splits the text into sections and keys with lower-cased names,
 * rejecting duplicates and stray lines. parseControlFile then requires an [update] section holding
 * only a newversion that parses as a file version, plus at least one [file.<n>] section, each
 * checked by readFile. Files are collected by section number, so the result lists them in numeric
 * order rather than text order. Any failure returns nothing and leaves a reason in error.
 */
#include "update/control_file.h"

#include <charconv>
#include <map>

#include "update/file_version.h"
#include "update/safe_name.h"

namespace calvora::services::update {
namespace {

using Section = std::map<std::string, std::string>;

// Strips blanks, tabs and carriage returns at both ends, so CRLF lines parse like LF lines; an
// all-blank line gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Lowers ASCII letters only and keeps other bytes, so names match regardless of ASCII case.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool readSections(std::string_view text, std::map<std::string, Section>& sections,
                  std::string& error) {
    // current stays null until the first header, so a key before any section is rejected.
    Section* current = nullptr;
    int lineNumber = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so error messages give the line's position in
        // the text.
        ++lineNumber;
        const auto newline = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, newline));
        // A last line without a newline is still read, and the empty rest ends the loop.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = where + "unclosed section";
                return false;
            }
            // For example, "[ File.1 ]" yields the name "file.1".
            const std::string name = lowered(trimmed(line.substr(1, line.size() - 2)));
            if (!sections.emplace(name, Section{}).second) {
                error = where + "section [" + name + "] given twice";
                return false;
            }
            // std::map nodes do not move when later sections are inserted, so this pointer stays
            // valid.
            current = &sections[name];
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || current == nullptr) {
            error = where + "not a key in a section";
            return false;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        // Only the first "=" splits the line, so a value may itself hold "="; values keep their
        // case.
        if (!current->emplace(key, std::string(trimmed(line.substr(equals + 1)))).second) {
            error = where + "key " + key + " given twice";
            return false;
        }
    }
    return true;
}

bool readSize(const std::string& text, std::uint64_t& size) {
    // 20 digits is the length of the largest uint64_t. from_chars reports a larger value as out of
    // range, and a sign or a trailing character leaves end short of the text's end.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size();
}

bool isSha256Hex(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        // Upper-case digits fail here, which is why readFile lowers sha256 before checking.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isDownloadUrl(const std::string& url) {
    // rfind at position 0 is a prefix test, and it is case-sensitive.
    const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    return scheme && url.find_first_of(" \t") == std::string::npos;
}

bool readFile(const std::string& section, Section& keys, OfferedFile& file, std::string& error) {
    // All four keys are confirmed first, so the keys[] reads below never insert entries.
    for (const char* key : {"name", "url", "size", "sha256"}) {
        if (!keys.count(key)) {
            error = "[" + section + "] has no " + key;
            return false;
        }
    }
    file.name = keys["name"];
    file.url = keys["url"];
    file.sha256 = lowered(keys["sha256"]);
    // With all four required keys present, any other count means an extra key.
    if (keys.size() != 4) {
        error = "[" + section + "] has an unknown key";
    } else if (!isSafeFileName(file.name)) {
        error = "[" + section + "] name leaves the program folder: " + file.name;
    } else if (!isDownloadUrl(file.url)) {
        error = "[" + section + "] url is not an http or https address";
    } else if (!readSize(keys["size"], file.size) || file.size > kMaxOfferedFileBytes) {
        error = "[" + section + "] size is not a number up to the limit";
    } else if (!isSha256Hex(file.sha256)) {
        error = "[" + section + "] sha256 is not 64 hexadecimal digits";
    } else {
        return true;
    }
    return false;
}

// "file.<n>" with n from 1 to the file limit, no leading zero; 0 for any other name.
std::size_t fileSectionNumber(const std::string& section) {
    const std::string prefix = "file.";
    // For example, "file.12" gives 12, while "file.", "file.0", "file.012", "file.1a" and
    // "file.65" give 0.
    if (section.rfind(prefix, 0) != 0 || section.size() == prefix.size() ||
        section[prefix.size()] == '0') {
        return 0;
    }
    std::size_t number = 0;
    const char* begin = section.data() + prefix.size();
    const char* end = section.data() + section.size();
    auto [stop, failure] = std::from_chars(begin, end, number);
    if (failure != std::errc() || stop != end || number > kMaxOfferedFiles) {
        return 0;
    }
    return number;
}

}  // namespace

std::optional<ControlFile> parseControlFile(std::string_view text, std::string& error) {
    // The size is checked before any parsing, so oversized text is never scanned.
    if (text.size() > kMaxControlFileBytes) {
        error = "larger than " + std::to_string(kMaxControlFileBytes) + " bytes";
        return std::nullopt;
    }
    std::map<std::string, Section> sections;
    if (!readSections(text, sections, error)) {
        return std::nullopt;
    }
    auto update = sections.find("update");
    if (update == sections.end() || update->second.size() != 1 ||
        !update->second.count("newversion")) {
        error = "[update] must hold newversion and nothing else";
        return std::nullopt;
    }
    ControlFile control;
    control.newversion = update->second["newversion"];
    if (!parseFileVersion(control.newversion)) {
        error = "newversion is not a version: " + control.newversion;
        return std::nullopt;
    }
    std::map<std::size_t, OfferedFile> files;
    std::map<std::string, std::string> folded;  // Windows sees names regardless of case
    for (auto& [name, keys] : sections) {
        if (name == "update") {
            continue;
        }
        const std::size_t number = fileSectionNumber(name);
        if (number == 0) {
            error = "unknown section [" + name + "]";
            return std::nullopt;
        }
        OfferedFile file;
        if (!readFile(name, keys, file, error)) {
            return std::nullopt;
        }
        // Names clash when they are equal after ASCII lowering, for example "A.dll" and "a.DLL".
        if (!folded.emplace(lowered(file.name), name).second) {
            error = "[" + name + "] names a file given before: " + file.name;
            return std::nullopt;
        }
        files.emplace(number, std::move(file));
    }
    if (files.empty()) {
        error = "no [file.<n>] section";
        return std::nullopt;
    }
    // sections iterates in string order, where "file.10" precedes "file.2"; the number-keyed map
    // gives 1, 2, …, 10.
    for (auto& [number, file] : files) {
        control.files.push_back(std::move(file));
    }
    return control;
}

}  // namespace calvora::services::update
