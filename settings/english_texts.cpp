#include "settings/english_texts.h"

#include "settings/language_manager.h"
#include "settings/message_constants.h"

namespace calvora::settings {
namespace {

constexpr std::size_t kMarks = 2;

// The built-in English text of a constant; empty for an unknown name.
std::string_view englishOf(std::string_view name) {
    for (const MessageConstant& constant : messageConstants()) {
        if (constant.name == name) {
            return constant.english;
        }
    }
    return {};
}

// The number (1 or 2) of the mark "%1" or "%2" at the pattern's start, else 0.
std::size_t markAt(std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '%' && (pattern[1] == '1' || pattern[1] == '2')) {
        return static_cast<std::size_t>(pattern[1] - '0');
    }
    return 0;
}

// Whether text is pattern, filling data with what its marks stood for. A mark stands for one
// character or more; it tries the shortest first, as "%1 partitions" must leave the rest.
bool matches(std::string_view pattern, std::string_view text, std::vector<std::string>& data) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (const std::size_t mark = markAt(pattern); mark != 0) {
        for (std::size_t length = 1; length <= text.size(); ++length) {
            std::string& slot = data[mark - 1];
            const std::string before = slot;
            slot = std::string(text.substr(0, length));
            if (matches(pattern.substr(2), text.substr(length), data)) {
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
    std::u16string filled;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool mark = at + 1 < text.size() && text[at] == u'%' &&
                          (text[at + 1] == u'1' || text[at + 1] == u'2');
        const std::size_t index = mark ? static_cast<std::size_t>(text[at + 1] - u'1') : 0;
        if (mark && index < data.size()) {
            filled += data[index];
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

}  // namespace calvora::settings
