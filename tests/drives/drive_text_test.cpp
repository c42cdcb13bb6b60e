// The text of a drive entry.
#include <gtest/gtest.h>

#include "drives/drive_text.h"
#include "platform/fake/fake_discovery.h"
#include "platform/fake/fake_volumes.h"

namespace calvora::drives {
namespace {

using platform::DriveTypeCode;

// Drive C is a fixed NTFS drive labelled System, F a removable FAT32 stick labelled STICK of
// 16,008,609,792 bytes that the shell names "STICK (F:)", and D a CD drive with no medium.
class DriveTextTest : public ::testing::Test {
protected:
    DriveTextTest() {
        volumes.add('C', u"System", u"NTFS", 1, 1).type = DriveTypeCode::Fixed;
        volumes.add('F', u"STICK", u"FAT32", 16'008'609'792, 1).type = DriveTypeCode::Removable;
        volumes.drives['D'].type = DriveTypeCode::CdRom;  // no medium
        shell.names["F:\\"] = u"STICK (F:)";
    }

    std::u16string text(char letter, DriveTextOptions options) {
        return composeDriveText(letter, options, volumes, shell);
    }

    platform::fake::FakeVolumes volumes;
    platform::fake::FakeDriveShell shell;
};

TEST_F(DriveTextTest, ComposedTexts) {
    // As the cases show, the first flag uses the shell's name, the second adds the label, the
    // third puts the label in brackets, and the last sets the case.
    const DriveTextOptions composed{false, true, true, tcLowerCase};
    const struct {
        char letter;
        DriveTextOptions options;
        std::u16string expected;
    } cases[] = {
        {'F', composed, u"f: "},
        {'C', composed, u"c: [system]"},
        {'C', {false, true, true, tcUpperCase}, u"C: [SYSTEM]"},
        {'C', {false, true, false, tcLowerCase}, u"c: system"},
        {'C', {false, false, true, tcUpperCase}, u"C: "},
        {'D', composed, u"d: []"},
        // The shell's name as it gives it, no case applied; a stick's size tells it from
        // others alike.
        {'F', {true, true, true, tcLowerCase}, u"STICK (F:) 16 GB"},
    };
    // F composes to "f: " with no label because a removable drive's label is never read; D's empty
    // label still gets its brackets.
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.letter, c.options), c.expected) << c.letter;
    }
}

// The size follows the shell's name only for a removable drive whose size is above zero; -1 and 0
// both leave the name alone.
TEST_F(DriveTextTest, OnlyAStickOfKnownSizeHasItsSizeAfterItsName) {
    const DriveTextOptions shellName{true, true, true, tcLowerCase};
    shell.names["C:\\"] = u"System (C:)";
    EXPECT_EQ(text('C', shellName), u"System (C:)");  // a fixed drive: never asked
    volumes.drives['F'].totalBytes = -1;
    EXPECT_EQ(text('F', shellName), u"STICK (F:)");
    volumes.drives['F'].totalBytes = 0;  // an empty reader
    EXPECT_EQ(text('F', shellName), u"STICK (F:)");
}

// Only the fixed drive C is queried, once, with its root "C:\".
TEST_F(DriveTextTest, RemovableDrivesNeverHaveTheirLabelRead) {
    text('F', {false, true, true, tcLowerCase});
    EXPECT_TRUE(volumes.queriedRoots.empty());
    text('C', {false, true, true, tcLowerCase});
    EXPECT_EQ(volumes.queriedRoots, std::vector<std::u16string>{u"C:\\"});
}

// 7,751,073,792 bytes show as "7.8 GB"; a size of -1 is left out, as is everything for a drive
// with no medium.
TEST_F(DriveTextTest, ADriveIsDescribedByTypeLetterLabelAndSize) {
    volumes.drives['C'].totalBytes = 512'110'190'592;
    volumes.drives['F'].totalBytes = 16'008'609'792;
    volumes.add('G', u"", u"FAT32", 7'751'073'792, 0);  // a stick without a label
    volumes.add('N', u"share", u"NTFS", -1, -1).type = DriveTypeCode::Remote;  // size unknown
    const struct {
        char letter;
        std::u16string expected;
    } cases[] = {
        {'C', u"Local Disk (C:), System, 512 GB"},
        {'D', u"CD Drive (D:)"},  // no medium: neither label nor size
        {'F', u"USB Drive (F:), STICK, 16 GB"},
        {'G', u"USB Drive (G:), 7.8 GB"},
        {'N', u"Network Drive (N:), share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeDrive(c.letter, volumes), c.expected) << c.letter;
    }
}

// Sizes are rounded to one decimal below ten, and rounding can move a size up a unit. For example,
// 1,474,560 is 1.47 MB and shows "1.5 MB"; 999,999,999 rounds to 1000 MB and shows "1.0 GB";
// 9,960,000,000 rounds to 10.0 and shows "10 GB", with no decimal.
TEST(SizeTextTest, PowersOfThousandWithOneDecimalBelowTen) {
    const struct {
        std::int64_t bytes;
        std::u16string expected;
    } cases[] = {
        {0, u"0 B"},
        {999, u"999 B"},
        {1'000, u"1.0 kB"},
        {1'474'560, u"1.5 MB"},
        {67'108'864, u"67 MB"},
        {9'960'000'000, u"10 GB"},
        {999'999'999, u"1.0 GB"},
        {2'000'398'934'016, u"2.0 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sizeText(c.bytes), c.expected) << c.bytes;
    }
}

// É and é change case, while ×, ÷ and ő (U+0151) stay as they are in both directions.
TEST(TextCaseTest, LatinLettersChangeCaseOthersStay) {
    EXPECT_EQ(applyTextCase(u"\u00C9VA \u00D7 1", tcLowerCase), u"\u00E9va \u00D7 1");
    EXPECT_EQ(applyTextCase(u"\u00E9va \u00F7 \u0151", tcUpperCase), u"\u00C9VA \u00F7 \u0151");
}

}  // namespace
}  // namespace calvora::drives

namespace calvora::drives {
namespace {

// The text starts 4 pixels in without an icon, 22 with a small icon and 38 with a large one.
TEST(EntryLayoutTest, TextIndentsAndCentredIcon) {
    const EntryRect entry{0, 0, 200, 18};
    EXPECT_EQ(layoutEntry(entry, false, isSmall).text.left, 4);
    EXPECT_FALSE(layoutEntry(entry, false, isSmall).hasIcon);
    EXPECT_EQ(layoutEntry(entry, true, isSmall).text.left, 22);
    EXPECT_EQ(layoutEntry({0, 0, 200, 34}, true, isLarge).text.left, 38);
    // (17 - 1 - 16) / 2 = 0; a 24-pixel entry: 1 + (23 - 1 - 16) / 2 = 4.
    EXPECT_EQ(layoutEntry(entry, true, isSmall).icon, (EntryRect{2, 1, 18, 17}));
    EXPECT_EQ(layoutEntry({10, 0, 200, 24}, true, isSmall).icon, (EntryRect{12, 4, 28, 20}));
    // An entry smaller than its icon: the division truncates toward zero.
    EXPECT_EQ(layoutEntry({0, 0, 200, 16}, true, isLarge).icon.top, 1 + (14 - 32) / 2);
}

// A small icon raises 15 to 18 and a large one raises 18 to 34, while 20 and 40 are kept; the last
// two cases keep 16 and 20 even though they are below those minimums.
TEST(EntryHeightTest, MinimumPerIconSize) {
    const struct {
        int current, line;
        TIconSize size;
        int expected;
    } cases[] = {
        {15, 15, isSmall, 18}, {20, 20, isSmall, 20}, {18, 17, isLarge, 34},
        {40, 40, isLarge, 40}, {16, 18, isSmall, 16}, {20, 34, isLarge, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryHeightFor(c.current, c.line, c.size), c.expected) << c.line;
    }
}

}  // namespace
}  // namespace calvora::drives
