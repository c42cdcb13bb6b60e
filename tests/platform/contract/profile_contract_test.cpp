// INI semantics that the Windows profile functions have and the Linux ones copy.
#include <gtest/gtest.h>

#include "contract_platform.h"

namespace calvora::platform::contract {
namespace {

class ProfileContract : public ::testing::Test {
protected:
    // Members initialise in declaration order, so scratch exists before file asks it for a path;
    // moving file above scratch would use a folder not yet constructed.
    std::unique_ptr<Profile> profile = makeProfile();
    ScratchFolder scratch;
    std::string file = scratch.path("config.ini");

    // Every read passes the same sentinel default, so a missing key shows as "<default>" while a
    // key set to nothing shows as an empty string.
    std::string get(std::string_view section, std::string_view key) {
        return profile->getPrivateProfileString(section, key, "<default>", file);
    }
};

TEST_F(ProfileContract, ReadsWhatItWroteWithoutRegardToLetterCase) {
    EXPECT_EQ(get("Settings", "Language"), "<default>");  // no file yet
    ASSERT_TRUE(profile->writePrivateProfileString("Settings", "Language", "1038", file));
    // A write to a second section between the two spellings means the third write must find
    // Settings by name, not by its place at the end of the file.
    ASSERT_TRUE(profile->writePrivateProfileString("LastChoice", "Splash", "1", file));
    ASSERT_TRUE(profile->writePrivateProfileString("SETTINGS", "language", "1033", file));

    EXPECT_EQ(get("settings", "LANGUAGE"), "1033");
    EXPECT_EQ(get("lastchoice", "splash"), "1");
    EXPECT_EQ(get("Settings", "Missing"), "<default>");
    EXPECT_EQ(get("Missing", "Language"), "<default>");
    // One section and one key for the two spellings.
    const std::string text = readFile(file).value_or("");
    // If the upper-case write had added a second section or key instead of replacing the value,
    // the old value 1038 would still be in the file.
    EXPECT_EQ(text.find("1038"), std::string::npos) << text;
}

TEST_F(ProfileContract, TrimsBlanksAndOnePairOfQuotes) {
    writeFile(file,
              "[Files]\r\n"
              "Blanks =   spaced value   \r\n"
              "Quoted=\"  inside  \"\r\n"
              "Empty=\r\n"
              "Inner=a \"b\" c\r\n"
              "  [Indented]\r\n"
              "Key=v\r\n");
    // Expected values after trimming: outer blanks go, one enclosing pair of quotes goes while the
    // blanks inside it stay, quotes inside a value stay, and a header with leading blanks still
    // opens a section.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Files", "Blanks", "spaced value"},
        {"Files", "Quoted", "  inside  "},
        {"Files", "Empty", ""},
        {"Files", "Inner", "a \"b\" c"},
        {"Indented", "Key", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileContract, KeepsTheRestOfTheFileWhenAKeyChanges) {
    writeFile(file, "; kept comment\r\n[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(profile->writePrivateProfileString("A", "x", "one", file));
    // This adds a key to an existing section, and the reads after it show that x, y and z survive
    // both edits.
    ASSERT_TRUE(profile->writePrivateProfileString("B", "new", "4", file));
    EXPECT_EQ(get("A", "x"), "one");
    EXPECT_EQ(get("A", "y"), "2");
    EXPECT_EQ(get("B", "z"), "3");
    EXPECT_EQ(get("B", "new"), "4");
    EXPECT_NE(readFile(file).value_or("").find("; kept comment"), std::string::npos);
}

TEST_F(ProfileContract, AFileThatCannotBeWrittenIsReportedAndNothingAppears) {
    const std::string inMissingFolder = scratch.path("missing/config.ini");
    // The missing parent folder is not created: the write fails and the read falls back to its
    // default.
    EXPECT_FALSE(profile->writePrivateProfileString("A", "x", "1", inMissingFolder));
    EXPECT_FALSE(std::filesystem::exists(scratch.folder() / "missing"));
    EXPECT_EQ(profile->getPrivateProfileString("A", "x", "d", inMissingFolder), "d");
}

}  // namespace
}  // namespace calvora::platform::contract
