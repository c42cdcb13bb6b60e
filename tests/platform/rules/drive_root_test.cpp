#include <gtest/gtest.h>

#include "platform/drive_root.h"

namespace calvora::platform {
namespace {

constexpr const char* kId = "0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d";

struct ParseCase {
    std::string_view text;
    char letter;           // expected letter; 0 for none
    const char* volumeId;  // expected id; nullptr for none
};

// What the engine and the format library take as a root, and what they refuse.
TEST(DriveRootTest, ReadsLettersAndVolumePathsAndRefusesEverythingElse) {
    const ParseCase cases[] = {
        {"E:\\", 'E', nullptr},
        {"e:", 'E', nullptr},
        {"Z:\\anything", 'Z', nullptr},  // the engine has always looked at ":" alone
        {"\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\", 0, kId},
        {"\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}", 0, kId},  // the volume itself
        // The engine raises the case of a root before it passes it on.
        {"\\\\?\\VOLUME{0A1B2C3D-4E5F-8A6B-9C7D-0E1F2A3B4C5D}\\", 0, kId},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::optional<DriveRoot> root = DriveRoot::parse(c.text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->letter(), c.letter);
        EXPECT_EQ(root->volumeId(), c.volumeId != nullptr ? c.volumeId : "");
        EXPECT_EQ(root->isVolumePath(), c.volumeId != nullptr);
    }

    const std::string_view refused[] = {
        "",
        "E",
        "1:\\",
        ":\\",
        "\\\\.\\E:",
        "\\\\?\\Volume{../../x}\\",
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5}\\",     // a digit short
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5dd}\\",   // a digit more
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5g}\\",    // not hexadecimal
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d0-e1f2a3b4c5d}\\",    // a dash out of place
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\..",  // something after it
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\\\",
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}/",
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d",  // no closing brace
        "\\\\.\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\",
        "\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition1\\",
        "\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\x",
        "/dev/sdb1",
    };
    for (std::string_view text : refused) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(DriveRoot::parse(text));
    }
}

TEST(DriveRootTest, AWideRootWithACharacterBeyondAsciiIsNone) {
    EXPECT_TRUE(DriveRoot::parse(std::u16string_view(u"E:\\")));
    EXPECT_FALSE(DriveRoot::parse(std::u16string_view(u"\u00C9:\\")));
    EXPECT_FALSE(DriveRoot::parse(
        std::u16string_view(u"\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5\u0131}\\")));
    const std::u16string withNull(u"E:\0x", 4);  // Windows would stop reading at the NUL
    EXPECT_FALSE(DriveRoot::parse(std::u16string_view(withNull)));
}

TEST(DriveRootTest, WritesEachRootInItsOneFormAndTheVolumeItselfWithoutTheBackslash) {
    const DriveRoot letter('e');
    EXPECT_EQ(letter.text(), "E:\\");
    EXPECT_EQ(letter.devicePath(), "\\\\.\\E:");
    const DriveRoot volume = *DriveRoot::ofVolume("0A1B2C3D-4E5F-8A6B-9C7D-0E1F2A3B4C5D");
    EXPECT_EQ(volume.text(), std::string("\\\\?\\Volume{") + kId + "}\\");
    EXPECT_EQ(volume.text16(), u"\\\\?\\Volume{0a1b2c3d-4e5f-8a6b-9c7d-0e1f2a3b4c5d}\\");
    EXPECT_EQ(volume.devicePath(), std::string("\\\\?\\Volume{") + kId + "}");
    EXPECT_EQ(DriveRoot::parse(volume.text()), volume);
    EXPECT_EQ(DriveRoot::parse(volume.devicePath()), volume);
    EXPECT_FALSE(DriveRoot::ofVolume("../../x"));
    EXPECT_TRUE(DriveRoot().empty());
    EXPECT_EQ(DriveRoot().text(), "");
    EXPECT_EQ(DriveRoot::ofDriveNumber(5), DriveRoot('E'));
    EXPECT_TRUE(DriveRoot::ofDriveNumber(0).empty());
    EXPECT_TRUE(DriveRoot::ofDriveNumber(27).empty());
}

}  // namespace
}  // namespace calvora::platform
