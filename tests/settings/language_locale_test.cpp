#include <gtest/gtest.h>

#include "settings/language_locale.h"

using calvora::settings::localeNameOfLangId;

TEST(LanguageLocale, NamesTheLanguageAndTheTerritoryOnlyWhereTheWritingDiffers) {
    const struct {
        std::uint16_t langId;
        const char* name;
    } cases[] = {
        {1038, "hu"},      {1033, "en"},      {0x0809, "en"},    {1031, "de"},
        {0x0C07, "de"},    {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x0804, "zh_CN"},
        {0x0404, "zh_TW"}, {0x0C04, "zh_TW"}, {0x0814, "nn"},    {0x0414, "nb"},
        {0x0000, ""},      {0x007F, ""},      {0xFFFF, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localeNameOfLangId(c.langId), c.name) << std::hex << c.langId;
    }
}
