/*
 * Tests the Linux counterpart of the Windows language calls. langIdOfLocale turns a locale name
 * into a Windows language id. LocaleSystemLanguage takes an environment lookup, picks the system
 * language from the locale variables, names languages and decodes text in a language's code page.
 * The lookup is consulted again on each query, since changing the map after construction changes
 * the answer.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/linux/language_locale_env.h"

using namespace calvora::platform::linux_os;

// Codeset and @modifier suffixes are ignored, a bare language code is enough, de_LU gets the same
// id as de_DE, and C, empty and unknown names all give 1033.
TEST(LocaleSystemLanguage, LocaleNamesMapToWindowsIdentifiers) {
    struct Case {
        const char* locale;
        std::uint16_t id;
    } cases[] = {{"hu_HU.UTF-8", 1038},
                 {"en_US.UTF-8", 1033},
                 {"de_DE@euro", 0x0407},
                 {"hu", 1038},
                 {"de_LU", 0x0407},
                 {"C", 1033},
                 {"", 1033},
                 {"xx_YY", 1033}};
    for (const Case& c : cases) {
        EXPECT_EQ(langIdOfLocale(c.locale), c.id) << c.locale;
    }
}

TEST(LocaleSystemLanguage, EnvironmentOrderNamesAndDecoding) {
    std::map<std::string, std::string> env{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "hu_HU.UTF-8"}};
    auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    LocaleSystemLanguage language(lookup);
    // With both LANG and LC_MESSAGES set, LC_MESSAGES wins; LC_ALL below then overrides both.
    EXPECT_EQ(language.systemDefaultLangId(), 1038);
    env["LC_ALL"] = "en_US.UTF-8";
    EXPECT_EQ(language.systemDefaultLangId(), 1033);
    EXPECT_EQ(language.localeLanguageName(1033), "English (United States)");
    EXPECT_EQ(language.verLanguageName(1038), "Hungarian");
    EXPECT_EQ(language.localeLanguageName(0x7777), "");
    // Windows-1250: 0xF5 is o with double acute, which Latin-1 does not have.
    EXPECT_EQ(language.decodeText("\xF5", 1038), u"\u0151");
    EXPECT_EQ(language.decodeText("\xF5", 1033), u"\u00F5");
}

// localeLanguageName returns bytes in the system language's code page, so each name is decoded
// with that language's id before comparing; a German system gets the English names.
TEST(LocaleSystemLanguage, LanguageNamesAreInTheSystemsDisplayLanguage) {
    struct Case {
        const char* systemLocale;
        std::uint16_t named;
        std::u16string shown;  // decoded with the system's code page
        std::uint16_t systemLangId;
    } cases[] = {
        {"hu_HU.UTF-8", 1033, u"Angol (Egyesült Államok)", 1038},
        {"hu_HU.UTF-8", 1038, u"Magyar", 1038},
        {"hu_HU.UTF-8", 0x0407, u"Német (Németország)", 1038},
        {"en_US.UTF-8", 1038, u"Hungarian", 1033},
        // No table of German names: the English ones.
        {"de_DE.UTF-8", 1038, u"Hungarian", 0x0407},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemLocale);
        LocaleSystemLanguage language([&c](const std::string& name) -> std::optional<std::string> {
            return name == "LANG" ? std::optional<std::string>(c.systemLocale) : std::nullopt;
        });
        EXPECT_EQ(language.decodeText(language.localeLanguageName(c.named), c.systemLangId),
                  c.shown);
        // The version-resource name stays the English one.
        EXPECT_EQ(language.verLanguageName(1038), "Hungarian");
    }
}
