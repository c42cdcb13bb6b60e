/*
 * Maps POSIX locale names and Windows language identifiers to each other and to display names,
 * using two tables. langIdOfLocale trims the encoding and modifier, then tries the exact
 * language_TERRITORY row and then the bare language. LocaleSystemLanguage applies it to the first
 * non-empty of LC_ALL, LC_MESSAGES and LANG. Names come from kLanguages in English, or from
 * kHungarianNames converted to CP1250 when the system language is Hungarian. decodeText picks the
 * ANSI code page from the primary-language bits and decodes through LinuxCodePages.
 */
#include "platform/linux/language_locale_env.h"

#include "platform/linux/iconv_text.h"
#include "platform/linux/linux_system.h"

namespace calvora::platform::linux_os {
namespace {

// One table row; a bare-language row is the fallback langIdOfLocale takes when no territory row
// matches.
struct KnownLanguage {
    std::string_view locale;  // language_TERRITORY, or the language alone for its main country
    std::uint16_t langId;
    std::string_view name;
};

// Windows language identifiers (primary language | sublanguage << 10) and the names an
// English system shows for them.
constexpr KnownLanguage kLanguages[] = {
    {"en_US", 0x0409, "English (United States)"},
    {"en", 0x0409, "English (United States)"},
    {"en_GB", 0x0809, "English (United Kingdom)"},
    {"hu_HU", 0x040E, "Hungarian"},
    {"hu", 0x040E, "Hungarian"},
    {"de_DE", 0x0407, "German (Germany)"},
    {"de", 0x0407, "German (Germany)"},
    {"de_AT", 0x0C07, "German (Austria)"},
    {"de_CH", 0x0807, "German (Switzerland)"},
    {"fr_FR", 0x040C, "French (France)"},
    {"fr", 0x040C, "French (France)"},
    {"it_IT", 0x0410, "Italian (Italy)"},
    {"it", 0x0410, "Italian (Italy)"},
    {"es_ES", 0x0C0A, "Spanish (Spain)"},
    {"es", 0x0C0A, "Spanish (Spain)"},
    {"pl_PL", 0x0415, "Polish"},
    {"pl", 0x0415, "Polish"},
    {"cs_CZ", 0x0405, "Czech"},
    {"cs", 0x0405, "Czech"},
    {"sk_SK", 0x041B, "Slovak"},
    {"sk", 0x041B, "Slovak"},
    {"sl_SI", 0x0424, "Slovenian"},
    {"sl", 0x0424, "Slovenian"},
    {"hr_HR", 0x041A, "Croatian"},
    {"hr", 0x041A, "Croatian"},
    {"ro_RO", 0x0418, "Romanian"},
    {"ro", 0x0418, "Romanian"},
    {"ru_RU", 0x0419, "Russian"},
    {"ru", 0x0419, "Russian"},
    {"uk_UA", 0x0422, "Ukrainian"},
    {"uk", 0x0422, "Ukrainian"},
    {"nl_NL", 0x0413, "Dutch (Netherlands)"},
    {"nl", 0x0413, "Dutch (Netherlands)"},
    {"pt_BR", 0x0416, "Portuguese (Brazil)"},
    {"pt_PT", 0x0816, "Portuguese (Portugal)"},
    {"pt", 0x0816, "Portuguese (Portugal)"},
    {"sv_SE", 0x041D, "Swedish"},
    {"sv", 0x041D, "Swedish"},
    {"fi_FI", 0x040B, "Finnish"},
    {"fi", 0x040B, "Finnish"},
    {"da_DK", 0x0406, "Danish"},
    {"da", 0x0406, "Danish"},
    {"nb_NO", 0x0414, "Norwegian (Bokmal)"},
    {"nb", 0x0414, "Norwegian (Bokmal)"},
    {"tr_TR", 0x041F, "Turkish"},
    {"tr", 0x041F, "Turkish"},
    {"el_GR", 0x0408, "Greek"},
    {"el", 0x0408, "Greek"},
    {"bg_BG", 0x0402, "Bulgarian"},
    {"bg", 0x0402, "Bulgarian"},
    {"ja_JP", 0x0411, "Japanese"},
    {"ja", 0x0411, "Japanese"},
    {"zh_CN", 0x0804, "Chinese (PRC)"},
    {"zh_TW", 0x0404, "Chinese (Taiwan)"},
    {"ko_KR", 0x0412, "Korean"},
    {"ko", 0x0412, "Korean"},
};

constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kHungarian = 0x040E;

// A row of the Hungarian display-name table, looked up by langId alone.
struct DisplayName {
    std::uint16_t langId;
    std::string_view name;  // UTF-8 here; shown in the display language's ANSI code page
};

// The names a Hungarian system shows. Other display languages get the English names.
constexpr DisplayName kHungarianNames[] = {
    {0x0409, "Angol (Egyesült Államok)"},
    {0x0809, "Angol (Egyesült Királyság)"},
    {0x040E, "Magyar"},
    {0x0407, "Német (Németország)"},
    {0x0C07, "Német (Ausztria)"},
    {0x0807, "Német (Svájc)"},
    {0x040C, "Francia (Franciaország)"},
    {0x0410, "Olasz (Olaszország)"},
    {0x0C0A, "Spanyol (Spanyolország)"},
    {0x0415, "Lengyel"},
    {0x0405, "Cseh"},
    {0x041B, "Szlovák"},
    {0x0424, "Szlovén"},
    {0x041A, "Horvát"},
    {0x0418, "Román"},
    {0x0419, "Orosz"},
    {0x0422, "Ukrán"},
    {0x0413, "Holland (Hollandia)"},
    {0x0416, "Portugál (Brazília)"},
    {0x0816, "Portugál (Portugália)"},
    {0x041D, "Svéd"},
    {0x040B, "Finn"},
    {0x0406, "Dán"},
    {0x0414, "Norvég (bokmal)"},
    {0x041F, "Török"},
    {0x0408, "Görög"},
    {0x0402, "Bolgár"},
    {0x0411, "Japán"},
    {0x0804, "Kínai (KNK)"},
    {0x0404, "Kínai (Tajvan)"},
    {0x0412, "Koreai"},
};

// The first row with the id wins; rows that share an id, such as en_US and en, carry the same
// name. Empty for an unknown id.
std::string englishName(std::uint16_t langId) {
    for (const KnownLanguage& known : kLanguages) {
        if (known.langId == langId) {
            return std::string(known.name);
        }
    }
    return {};
}

std::string hungarianName(std::uint16_t langId) {
    for (const DisplayName& display : kHungarianNames) {
        if (display.langId == langId) {
            // Converted on each call; a character CP1250 lacks becomes "?", and a failed
            // conversion gives an empty name, which localeLanguageName treats as missing.
            return iconvConvert(display.name, "UTF-8", "CP1250", SourceCharacters::Utf8Sequences,
                                "?")
                .value_or(std::string());
        }
    }
    return {};
}

}  // namespace

std::uint16_t langIdOfLocale(std::string_view locale) {
    // Cuts at the first '.' or '@', so "hu_HU.UTF-8" becomes "hu_HU"; with neither present, npos
    // keeps the whole name.
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return kEnglishUs;
    }
    for (const KnownLanguage& known : kLanguages) {
        if (known.locale == name) {
            return known.langId;
        }
    }
    // No territory match: "de_LU" falls back to its "de" row, 0x0407; a name with no '_' is tried
    // again unchanged.
    std::string_view language = name.substr(0, name.find('_'));
    for (const KnownLanguage& known : kLanguages) {
        if (known.locale == language) {
            return known.langId;
        }
    }
    // A language without a bare row, such as "zh_SG" (the table has only zh_CN and zh_TW), ends
    // here as English.
    return kEnglishUs;
}

LocaleSystemLanguage::LocaleSystemLanguage(EnvironmentLookup environment)
    : m_environment(std::move(environment)) {}

std::uint16_t LocaleSystemLanguage::systemDefaultLangId() {
    // Empty values are skipped, but the first set one decides: LC_ALL="xx" gives English even when
    // LANG names a known language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = m_environment(variable);
        if (value && !value->empty()) {
            return langIdOfLocale(*value);
        }
    }
    return kEnglishUs;
}

std::string LocaleSystemLanguage::localeLanguageName(std::uint16_t langId) {
    // In the system's display language, as the system shows it.
    if (systemDefaultLangId() == kHungarian) {
        // A Hungarian system still shows English for ids missing from kHungarianNames.
        if (std::string name = hungarianName(langId); !name.empty()) {
            return name;
        }
    }
    return englishName(langId);
}

// Always English, whatever the system language.
std::string LocaleSystemLanguage::verLanguageName(std::uint16_t langId) {
    return englishName(langId);
}

const char* LocaleSystemLanguage::ansiCodePageOf(std::uint16_t langId) {
    // The low ten bits are the primary language: 0x040E gives 0x0E, CP1250; 0x0419 gives 0x19,
    // CP1251.
    switch (langId & 0x3FF) {  // the primary language
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x1C:
        case 0x24:
            return "CP1250";
        case 0x02:
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x2F:
            return "CP1251";
        case 0x08:
            return "CP1253";
        case 0x1F:
            return "CP1254";
        case 0x11:
            return "CP932";
        case 0x12:
            return "CP949";
        case 0x04:
            // The sublanguage tells the Chinese pages apart: 0x0404 >> 10 is 1, CP950; 0x0804 >>
            // 10 is 2, CP936.
            return (langId >> 10) == 1 ? "CP950" : "CP936";
        default:
            // Every other primary language, including English and the Western European ones in the
            // table, gets CP1252.
            return "CP1252";
    }
}

std::u16string LocaleSystemLanguage::decodeText(std::string_view text, std::uint16_t langId) {
    // A fresh LinuxCodePages on each call, with the ANSI page chosen from langId; only its
    // ANSI-to-UTF-16 direction is used.
    LinuxCodePages pages(ansiCodePageOf(langId), "CP437");
    return pages.ansiToUtf16(text);
}

}  // namespace calvora::platform::linux_os
