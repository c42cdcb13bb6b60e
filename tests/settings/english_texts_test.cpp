// Texts other parts of the program give in English, matched to the constants that translate them.
#include <gtest/gtest.h>

#include "platform/fake/fake_settings_services.h"
#include "settings/english_texts.h"
#include "settings/language_manager.h"

using namespace calvora::settings;
using namespace calvora::platform;

namespace {

// The only constant names matchEnglishText tries.
constexpr std::string_view kMarks[] = {
    "sLayouthybridISOimagewithonepartition",
    "sLayouthybridISOimagewithpartitions",
    "sLayoutISOimageonthewholedisk",
    "sLayoutonepartitiononpercentofthemedium",
    "sLayoutpartitions",
    "sThelabelcannotholdthecharacter",
    "sPoweroffcannotopen",
};

// Widens each byte to one UTF-16 unit, which holds for the ASCII texts used here.
std::u16string ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

TEST(EnglishTexts, MatchTheConstantWithTheMostFixedTextAndKeepTheData) {
    struct Case {
        std::string_view english;
        std::string_view constant;
        std::vector<std::string> data;
    } cases[] = {
        {"an ISO 9660 image on the whole disk", "sLayoutISOimageonthewholedisk", {"", ""}},
        {"3 partitions", "sLayoutpartitions", {"3", ""}},
        // "%1 partitions" matches too, with less fixed text.
        {"a hybrid ISO image with 2 partitions", "sLayouthybridISOimagewithpartitions", {"2", ""}},
        {"a hybrid ISO image with 1 partition", "sLayouthybridISOimagewithonepartition", {"1", ""}},
        {"one partition on 40% of the medium",
         "sLayoutonepartitiononpercentofthemedium",
         {"40", ""}},
        // The marks in another order than their numbers.
        {"A FAT32 volume label cannot hold the character \"*\"!",
         "sThelabelcannotholdthecharacter",
         {"*", "FAT32"}},
        // A mark takes what its fixed text leaves, colons and all.
        {"cannot open /dev/sdb: No such file: or so",
         "sPoweroffcannotopen",
         {"/dev/sdb", "No such file: or so"}},
    };
    for (const Case& c : cases) {
        // The match keeps the constant whose English text has the most fixed characters, along
        // with the data its marks took.
        const std::optional<EnglishTextMatch> match = matchEnglishText(c.english, kMarks);
        ASSERT_TRUE(match) << c.english;
        EXPECT_EQ(match->constantName, c.constant) << c.english;
        std::vector<std::string> data = c.data;
        // data always has nine slots, one for each of %1 to %9, with unused slots empty.
        data.resize(9);  // "%1" to "%9"
        EXPECT_EQ(match->data, data) << c.english;
    }
}

TEST(EnglishTexts, NoMatchForOtherTextsOrAnEmptyMark) {
    // Matching is exact: a different case, a trailing full stop, extra words or a leading space
    // each prevent a match.
    for (std::string_view english :
         {"", "partitions", " partitions", "3 partitions and more",
          "an ISO 9660 image on the whole disk.", "An ISO 9660 image on the whole disk"}) {
        EXPECT_FALSE(matchEnglishText(english, kMarks)) << english;
    }
    // Only the constants named are tried.
    EXPECT_FALSE(matchEnglishText("3 partitions", std::span<const std::string_view>{}));
}

TEST(EnglishTexts, TranslatedInTheCurrentLanguageWithTheDataFilledIn) {
    fake::FakeFolderTree tree;
    fake::FakeSystemLanguage system;
    LanguageManager manager{tree, system};
    // The file declares LANGID 1038, which setCurrentLanguageId(kLangHungarian) later selects. The
    // literals are split after some hex escapes so that a following hex letter, such as the c of
    // "ci", is not read into the escape.
    tree.files["/p/hu.lng"] =
        "LANGID=1038\n[$CONSTANTS]\nsLayoutpartitions=%1 part\xED"
        "ci\xF3\n"
        "sThelabelcannotholdthecharacter=A %2 k\xF6tetc\xED"
        "mke nem tartalmazhatja: \"%1\"\n";
    manager.scanForLangFiles("/p/", "*.lng");

    // With English current, the text comes back unchanged after the ascii conversion.
    EXPECT_EQ(translatedText(manager, "3 partitions", kMarks, ascii), u"3 partitions");
    manager.setCurrentLanguageId(kLangHungarian);
    EXPECT_EQ(translatedText(manager, "3 partitions", kMarks, ascii), u"3 partíció");
    // A literal %1 in the English text stays %1 in the Hungarian, and the volume name fills %2.
    EXPECT_EQ(translatedText(manager, "A NTFS volume label cannot hold the character \"%1\"!",
                             kMarks, ascii),
              u"A NTFS kötetcímke nem tartalmazhatja: \"%1\"");
    // A constant the file lacks keeps its English text.
    EXPECT_EQ(translatedText(manager, "a hybrid ISO image with 2 partitions", kMarks, ascii),
              u"a hybrid ISO image with 2 partitions");
    // A text that matches no mark gives no result at all, rather than its English text.
    EXPECT_EQ(translatedText(manager, "no mark of ours", kMarks, ascii), std::nullopt);
}
