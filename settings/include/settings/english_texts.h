#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::settings {

class LanguageManager;

// Other parts of the program say some things in English only: the drive list's type names and
// layout marks, why a drive cannot be powered off, why a format failed, the report's lines.
// Each such text is the built-in English text of a message constant, "%1" and "%2" standing
// for the data it carries (a drive, a size, a path; up to "%9"), so a language file translates
// it as any other message.
struct EnglishTextMatch {
    std::string_view constantName;
    // What "%1" to "%9" stood for, in their order of number; empty for a mark not used.
    std::vector<std::string> data;
};

// The constant among names whose English text english is, each mark standing for one
// character or more; of several, the one with the most fixed text. Nullopt when none is.
std::optional<EnglishTextMatch> matchEnglishText(std::string_view english,
                                                 std::span<const std::string_view> names);

// english in the current language: the constant's text with its marks replaced by the data,
// decoded by decodeData (the data keep the encoding they came in). Nullopt when english
// is no constant's text.
template <class DecodeData>
std::optional<std::u16string> translatedText(const LanguageManager& languages,
                                             std::string_view english,
                                             std::span<const std::string_view> names,
                                             DecodeData decodeData);

// The current language's text of a constant with its marks replaced by data.
std::u16string filledText(const LanguageManager& languages, std::string_view constantName,
                          std::span<const std::u16string> data);

// english in the current language's bytes (a language file's code page), for files written in
// it: the constant's bytes with the data's bytes in its marks, each datum itself translated
// when it is one of names' texts ("%1 MB/s, %2" holding "direct writes"). Nullopt when english
// is no constant's text.
std::optional<std::string> translatedBytes(const LanguageManager& languages,
                                           std::string_view english,
                                           std::span<const std::string_view> names);

template <class DecodeData>
std::optional<std::u16string> translatedText(const LanguageManager& languages,
                                             std::string_view english,
                                             std::span<const std::string_view> names,
                                             DecodeData decodeData) {
    std::optional<EnglishTextMatch> match = matchEnglishText(english, names);
    if (!match) {
        return std::nullopt;
    }
    std::vector<std::u16string> data;
    for (const std::string& item : match->data) {
        data.push_back(decodeData(item));
    }
    return filledText(languages, match->constantName, data);
}

}  // namespace calvora::settings
