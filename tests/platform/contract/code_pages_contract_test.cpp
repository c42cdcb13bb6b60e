// Conversions of a Western European system (ANSI 1252, OEM 437) on both platforms.
#include <gtest/gtest.h>

#include "contract_platform.h"

namespace calvora::platform::contract {
namespace {

class CodePagesContract : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pages) {
            GTEST_SKIP() << "this system does not use the code pages 1252 and 437";
        }
    }
    std::unique_ptr<CodePages> pages = makeWesternCodePages();
};

TEST_F(CodePagesContract, OemTextBecomesAnsiText) {
    const struct {
        std::string_view oem;
        std::string_view ansi;
    } cases[] = {
        {"Caf\x82 \x81"
         "ber",
         "Caf\xE9 \xFC"
         "ber"},
        {"\x84\x94\x8E\x99", "\xE4\xF6\xC4\xD6"},  // a o A O with diaeresis
        {"plain ASCII 0-9", "plain ASCII 0-9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pages->oemToAnsi(c.oem), c.ansi) << c.oem;
    }
}

TEST_F(CodePagesContract, AnsiAndUtf16RoundTrip) {
    const struct {
        std::string_view ansi;
        std::u16string_view utf16;
    } cases[] = {
        {"Caf\xE9", u"Caf\u00E9"},
        {"\x80 \x9C", u"\u20AC \u0153"},  // euro sign, oe ligature
        {"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pages->ansiToUtf16(c.ansi), c.utf16) << c.ansi;
        EXPECT_EQ(pages->utf16ToAnsi(c.utf16), c.ansi) << c.ansi;
    }
}

TEST_F(CodePagesContract, CharactersTheAnsiPageLacksBecomeQuestionMarks) {
    // o and u with double acute are Hungarian letters that 1252 cannot hold.
    EXPECT_EQ(pages->utf16ToAnsi(u"\u0151 \u00E9 \u0171"), "? \xE9 ?");
    EXPECT_EQ(pages->utf16ToAnsi(u"\u4E2D"), "?");
}

}  // namespace
}  // namespace calvora::platform::contract
