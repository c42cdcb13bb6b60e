/*
 * Maps a 16-bit Windows language identifier to a locale name in two passes. It first looks for an
 * exact match among the identifiers whose territory changes the written language, then matches the
 * identifier's low ten bits against the table of primary languages. The first hit wins, and no hit
 * gives an empty string.
 */
#include "settings/language_locale.h"

#include <string_view>

namespace calvora::settings {
namespace {

struct LocaleName {
    std::uint16_t id;  // a whole identifier, or only its primary language (the low 10 bits)
    std::string_view name;
};

// Identifiers whose country changes the written language, looked up whole first.
constexpr LocaleName kWholeIdentifiers[] = {
    {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x0804, "zh_CN"}, {0x1004, "zh_CN"},
    {0x0404, "zh_TW"}, {0x0C04, "zh_TW"}, {0x1404, "zh_TW"}, {0x0814, "nn"},
};

// Searched only after kWholeIdentifiers misses, with the masked identifier: 0x0416 is caught
// whole, while 0x0407 masks to 0x07 and gives "de".
constexpr LocaleName kPrimaryLanguages[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh_CN"}, {0x05, "cs"}, {0x06, "da"},
    {0x07, "de"}, {0x08, "el"}, {0x09, "en"}, {0x0A, "es"},    {0x0B, "fi"}, {0x0C, "fr"},
    {0x0D, "he"}, {0x0E, "hu"}, {0x0F, "is"}, {0x10, "it"},    {0x11, "ja"}, {0x12, "ko"},
    {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt_PT"}, {0x18, "ro"}, {0x19, "ru"},
    {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"}, {0x1D, "sv"},    {0x1E, "th"}, {0x1F, "tr"},
    {0x22, "uk"}, {0x23, "be"}, {0x24, "sl"}, {0x25, "et"},    {0x26, "lv"}, {0x27, "lt"},
    {0x29, "fa"}, {0x2A, "vi"}, {0x2D, "eu"}, {0x2F, "mk"},    {0x37, "ka"}, {0x56, "gl"},
    {0x91, "gd"},
};

constexpr std::uint16_t kPrimaryLanguageMask = 0x03FF;

}  // namespace

std::string localeNameOfLangId(std::uint16_t langId) {
    for (const LocaleName& whole : kWholeIdentifiers) {
        if (whole.id == langId) {
            return std::string(whole.name);
        }
    }
    // For example, 0x0C0A & 0x03FF is 0x0A, so each identifier with those low bits gives "es".
    const std::uint16_t primary = langId & kPrimaryLanguageMask;
    for (const LocaleName& language : kPrimaryLanguages) {
        if (language.id == primary) {
            return std::string(language.name);
        }
    }
    // Reached for a primary language absent from both tables, such as 0x17.
    return {};
}

}  // namespace calvora::settings
