/*
 * Parses a help contents file by scanning from each '<' to the next '>' and reacting only to UL,
 * OBJECT, PARAM and their closing tags. A depth counter follows the UL nesting. An OBJECT of type
 * text/sitemap opens an entry, its PARAM tags fill in the name and topic, and the closing OBJECT
 * stores it.
 */
#include "services/help_viewer/sitemap.h"

#include <optional>

namespace calvora::services::help_viewer {
namespace {

char lower(char c) {
    // Only ASCII letters are folded; code-page letters above 127 are compared as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The value of attribute name inside one tag's text, quoted or not.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    // The bound leaves at least one character after the name. The name must start a word, so
    // "name" is not found inside "xname", and only spaces may surround "=". An unquoted value runs
    // to the next space, '>' or '/', so value=index.html gives "index.html".
    for (std::size_t at = 0; at + name.size() < tag.size(); ++at) {
        const bool wordStart = at == 0 || tag[at - 1] == ' ' || tag[at - 1] == '\t' ||
                               tag[at - 1] == '\n' || tag[at - 1] == '\r';
        if (!wordStart || !startsWithNoCase(tag.substr(at), name)) {
            continue;
        }
        std::size_t i = at + name.size();
        while (i < tag.size() && tag[i] == ' ') {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            continue;
        }
        ++i;
        while (i < tag.size() && tag[i] == ' ') {
            ++i;
        }
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            const char quote = tag[i];
            const std::size_t end = tag.find(quote, i + 1);
            // An unclosed quote gives up on the whole tag rather than trying a later occurrence of
            // the name.
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            return std::string(tag.substr(i + 1, end - i - 1));
        }
        std::size_t end = i;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '>' && tag[end] != '/') {
            ++end;
        }
        return std::string(tag.substr(i, end - i));
    }
    return std::nullopt;
}

// Undoes the few entities a help compiler writes into parameter values.
std::string decodeEntities(std::string text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // Entities are decoded in one pass from left to right, so "&amp;lt;" becomes "&lt;" and not
    // "<". An ampersand that starts no listed entity is copied unchanged.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (std::string_view(text).substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::vector<ContentsEntry> parseSitemap(std::string_view text) {
    std::vector<ContentsEntry> entries;
    // Depth starts below zero so the first <UL> gives depth 0. A stray </UL> cannot push it below
    // 0, and an OBJECT before any <UL> also gets depth 0.
    int depth = -1;
    std::optional<ContentsEntry> open;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos) {
            // A '<' without a closing '>' ends the list here.
            break;
        }
        const std::string_view tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (startsWithNoCase(tag, "ul")) {
            ++depth;
        } else if (startsWithNoCase(tag, "/ul")) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (startsWithNoCase(tag, "object")) {
            const auto type = attribute(tag, "type");
            if (type && startsWithNoCase(*type, "text/sitemap")) {
                // A new sitemap OBJECT replaces one that is still open, and the open one is
                // dropped.
                open = ContentsEntry{{}, {}, depth < 0 ? 0 : depth};
            }
        } else if (startsWithNoCase(tag, "param") && open) {
            const auto name = attribute(tag, "name");
            const auto value = attribute(tag, "value");
            if (name && value) {
                // The size checks make the matches exact, so "Names" is not taken. The first Name
                // wins, while a later Local overwrites an earlier one.
                if (startsWithNoCase(*name, "name") && name->size() == 4 && open->name.empty()) {
                    open->name = decodeEntities(*value);
                } else if (startsWithNoCase(*name, "local") && name->size() == 5) {
                    open->local = decodeEntities(*value);
                }
            }
        } else if (startsWithNoCase(tag, "/object") && open) {
            if (!open->name.empty()) {
                entries.push_back(std::move(*open));
            }
            open.reset();
        }
    }
    return entries;
}

}  // namespace calvora::services::help_viewer
