/*
 * Decides whether a relative name from outside may serve as a file path below a folder: 1 to 255
 * bytes, no control or Windows-reserved characters, no backslash or colon, and every
 * slash-separated part a real name.
 */
#include "update/safe_name.h"

namespace calvora::services::update {
namespace {

bool isSafePart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") {
        return false;
    }
    // Windows drops trailing dots and blanks, so "clvra.exe." would land on "clvra.exe".
    const char last = part.back();
    return last != '.' && last != ' ';
}

}  // namespace

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 255) {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|') {
            return false;
        }
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        // On the last part slash is npos and substr takes the rest, so that part is checked before
        // true is returned; "a//b" fails on its empty middle part.
        if (!isSafePart(name.substr(start, slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

}  // namespace calvora::services::update
