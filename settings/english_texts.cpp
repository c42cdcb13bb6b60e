#include "settings/english_texts.h"

#include "settings/language_manager.h"
#include "settings/message_constants.h"

namespace calvora::settings {
namespace {

// "%1" to "%9".
constexpr std::size_t kMarks = 9;

// The built-in English text of a constant; empty for an unknown name.
std::string_view englishOf(std::string_view name) {
    for (const MessageConstant& constant : messageConstants()) {
        if (constant.name == name) {
            return constant.english;
        }
    }
    return {};
}

// The number of the mark ("%1" to "%9") at the text's start, else 0.
template <class Char>
std::size_t markAt(std::basic_string_view<Char> text) {
    if (text.size() >= 2 && text[0] == Char('%') && text[1] >= Char('1') && text[1] <= Char('9')) {
        return static_cast<std::size_t>(text[1] - Char('0'));
    }
    return 0;
}

// text with its marks replaced by their data (a mark without data stays).
template <class Char>
std::basic_string<Char> filled(std::basic_string_view<Char> text,
                               std::span<const std::basic_string<Char>> data) {
    std::basic_string<Char> result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t mark = markAt(text.substr(at));
        if (mark != 0 && mark <= data.size()) {
            result += data[mark - 1];
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

// Whether text is pattern, filling data with what its marks stood for. A mark stands for one
// character or more; it tries the shortest first, as "%1 partitions" must leave the rest.
bool matches(std::string_view pattern, std::string_view text, std::vector<std::string>& data) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (const std::size_t mark = markAt(pattern); mark != 0) {
        const std::string_view rest = pattern.substr(2);
        // Only where the fixed text that follows can begin: few tries, however long the text.
        const bool fixedFollows = !rest.empty() && markAt(rest) == 0;
        for (std::size_t length = 1; length <= text.size(); ++length) {
            if (fixedFollows && (length == text.size() || text[length] != rest.front())) {
                continue;
            }
            std::string& slot = data[mark - 1];
            const std::string before = slot;
            slot = std::string(text.substr(0, length));
            if (matches(rest, text.substr(length), data)) {
                return true;
            }
            slot = before;
        }
        return false;
    }
    return !text.empty() && text.front() == pattern.front() &&
           matches(pattern.substr(1), text.substr(1), data);
}

// The pattern's characters that are not marks.
std::size_t fixedLength(std::string_view pattern) {
    std::size_t length = 0;
    for (std::size_t at = 0; at < pattern.size();) {
        if (markAt(pattern.substr(at)) != 0) {
            at += 2;
        } else {
            ++length;
            ++at;
        }
    }
    return length;
}

}  // namespace

std::optional<EnglishTextMatch> matchEnglishText(std::string_view english,
                                                 std::span<const std::string_view> names) {
    std::optional<EnglishTextMatch> best;
    std::size_t bestLength = 0;
    for (std::string_view name : names) {
        const std::string_view pattern = englishOf(name);
        std::vector<std::string> data(kMarks);
        if (pattern.empty() || !matches(pattern, english, data)) {
            continue;
        }
        if (const std::size_t length = fixedLength(pattern); !best || length > bestLength) {
            best = EnglishTextMatch{name, std::move(data)};
            bestLength = length;
        }
    }
    return best;
}

std::u16string filledText(const LanguageManager& languages, std::string_view constantName,
                          std::span<const std::u16string> data) {
    const std::u16string text = languages.decodeText(languages.constantText(constantName));
    return filled(std::u16string_view(text), data);
}

std::optional<std::string> translatedBytes(const LanguageManager& languages,
                                           std::string_view english,
                                           std::span<const std::string_view> names) {
    std::optional<EnglishTextMatch> match = matchEnglishText(english, names);
    if (!match) {
        return std::nullopt;
    }
    // Each mark's data is shorter than the text, so this ends.
    for (std::string& item : match->data) {
        if (!item.empty()) {
            item = translatedBytes(languages, item, names).value_or(item);
        }
    }
    const std::string text = languages.constantText(match->constantName);
    return filled(std::string_view(text), std::span<const std::string>(match->data));
}

}  // namespace calvora::settings
