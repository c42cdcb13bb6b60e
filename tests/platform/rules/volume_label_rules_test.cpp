// The label rule every front end and the format library share.
#include <gtest/gtest.h>

#include "platform/volume_label_rules.h"

namespace calvora::platform {
namespace {

using Kind = VolumeLabelRuleBreak::Kind;

// One expectation for volumeLabelRuleBreak. The trailing fields default to 0, so accepted labels
// and character breaks can leave out the limit and length, and TooLong cases pass 0 for the
// character.
struct Case {
    const char* name;
    std::u16string_view fileSystem;
    std::u16string_view label;
    std::optional<Kind> kind;  // none: the label is accepted
    char16_t character = 0;
    std::size_t limit = 0;
    std::size_t length = 0;
};

TEST(VolumeLabelRules, EachFileSystemRefusesItsOwnCharactersAndLengths) {
    // Order matters here: "*\x01" reports the control character although the star comes first, so
    // control characters win over forbidden ones. Among forbidden ones the first is named, as with
    // '?' in "A?B*".
    const Case cases[] = {
        {"FAT32 takes letters, digits, blank and dash", u"FAT32", u"MY STICK-1", std::nullopt},
        {"FAT32 refuses the star", u"FAT32", u"A*B", Kind::ForbiddenCharacter, u'*'},
        {"the first forbidden character is named", u"FAT", u"A?B*", Kind::ForbiddenCharacter, u'?'},
        {"FAT refuses the plus, which exFAT takes", u"FAT", u"A+B", Kind::ForbiddenCharacter, u'+'},
        {"exFAT takes the plus", u"EXFAT", u"A+B", std::nullopt},
        {"exFAT refuses the pipe", u"EXFAT", u"A|B", Kind::ForbiddenCharacter, u'|'},
        {"NTFS takes the star", u"NTFS", u"A*B", std::nullopt},
        {"a tab is a control character everywhere", u"NTFS", u"A\tB", Kind::ControlCharacter,
         u'\t'},
        {"DEL too", u"FAT32", u"A\x7F", Kind::ControlCharacter, u'\x7F'},
        {"control before forbidden", u"FAT32", u"*\x01", Kind::ControlCharacter, u'\x01'},
        {"FAT holds 11", u"FAT", u"ABCDEFGHIJK", std::nullopt},
        {"FAT holds no 12", u"FAT", u"ABCDEFGHIJKL", Kind::TooLong, 0, 11, 12},
        {"exFAT holds no 12", u"EXFAT", u"ABCDEFGHIJKL", Kind::TooLong, 0, 11, 12},
        {"NTFS holds 32", u"NTFS", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", std::nullopt},
        {"NTFS holds no 33", u"NTFS", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", Kind::TooLong, 0, 32,
         33},
        {"the name's case does not matter", u"exFAT", u"A:B", Kind::ForbiddenCharacter, u':'},
        {"an unknown file system has no known rule", u"UDF", u"A*B", std::nullopt},
        {"an empty label breaks no rule", u"FAT32", u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VolumeLabelRuleBreak> broken =
            volumeLabelRuleBreak(c.fileSystem, c.label);
        // ASSERT ends the whole test, not just this case, when a break is found or missed
        // unexpectedly, so the later cases then do not run.
        ASSERT_EQ(broken.has_value(), c.kind.has_value());
        if (!broken) {
            continue;
        }
        // Every field is compared. A character break must report limit and length 0, and a TooLong
        // break must report character 0; for example, 12 letters on FAT report limit 11 and length
        // 12.
        EXPECT_EQ(broken->kind, *c.kind);
        EXPECT_EQ(broken->character, c.character);
        EXPECT_EQ(broken->limit, c.limit);
        EXPECT_EQ(broken->length, c.length);
    }
}

TEST(VolumeLabelRules, TheStoredLengthDecidesWhereTheCallerKnowsIt) {
    // "ÉÉÉÉÉÉ" is 6 units, but 12 bytes where the code page took two bytes a letter.
    const std::u16string_view label = u"\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9";
    EXPECT_FALSE(volumeLabelRuleBreak(u"FAT32", label).has_value());
    // The third argument is the length the label takes once stored. 12 is over FAT32's 11, so the
    // break reports 12 and 11, while the 6 units counted without it pass.
    const auto broken = volumeLabelRuleBreak(u"FAT32", label, 12);
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->kind, Kind::TooLong);
    EXPECT_EQ(broken->length, 12u);
    EXPECT_EQ(broken->limit, 11u);
}

}  // namespace
}  // namespace calvora::platform
