/*
 * Checks the update control-file parser, the file-name guard and the version parser against
 * accepted and rejected inputs. parseControlFile takes the whole text and an error string, returns
 * an empty result on failure and writes the reason into the error string. The rejection cases
 * match only a fragment of that reason. The name test lists names that stay inside the program
 * folder and names that do not, and the version test covers one to four dot-separated numbers and
 * how they order.
 */
#include <gtest/gtest.h>

#include "update/control_file.h"
#include "update/file_version.h"
#include "update/safe_name.h"

namespace calvora::services::update {
namespace {

// A well-formed sha256 value of 64 hex characters, so that only the key under test makes a case
// fail.
const std::string kSha(64, 'a');

// Builds one complete [file.<n>] section with the four keys a file needs, and appends extra after
// sha256 so a case can add an unknown key; fileSection(1, "a") gives
// "[file.1]\nname=a\nurl=...\nsize=10\nsha256=" plus 64 'a' and a newline.
std::string fileSection(int number, const std::string& name, const std::string& extra = {}) {
    return "[file." + std::to_string(number) + "]\nname=" + name +
           "\nurl=https://update.calvora.example/f\nsize=10\nsha256=" + kSha + "\n" + extra;
}

TEST(ControlFile, ReadsTheVersionAndTheFilesInSectionOrder) {
    // The text mixes CRLF and LF line ends, starts with a comment line, uses capitalised section
    // and key names with spaces around the value, and puts [file.2] before [file.1]; the
    // assertions show the value is trimmed and the files come back ordered by section number
    // rather than by position.
    const std::string text =
        "; comment\r\n[Update]\r\nNewVersion = 2.3.0.0 \r\n\r\n" +
        fileSection(2, "languages/hungarian.lng") +
        "[file.1]\nname=clvra\nurl=http://h/c\nsize=536870912\nsha256=" + std::string(64, 'F') +
        "\n";
    std::string error;
    const auto control = parseControlFile(text, error);
    ASSERT_TRUE(control) << error;
    EXPECT_EQ(control->newversion, "2.3.0.0");
    ASSERT_EQ(control->files.size(), 2u);
    EXPECT_EQ(control->files[0].name, "clvra");
    EXPECT_EQ(control->files[0].url, "http://h/c");
    // 536870912 is accepted while 600000000 is rejected below, so the size limit lies between the
    // two.
    EXPECT_EQ(control->files[0].size, 536870912u);
    // Uppercase hex is stored in lowercase.
    EXPECT_EQ(control->files[0].sha256, std::string(64, 'f'));
    EXPECT_EQ(control->files[1].name, "languages/hungarian.lng");
}

TEST(ControlFile, RejectsEveryMalformedOrUnsafeFile) {
    const std::string head = "[update]\nnewversion=2.3\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "[update] must hold newversion"},
        {head, "no [file.<n>] section"},
        {"newversion=2.3\n" + fileSection(1, "a"), "line 1: not a key in a section"},
        {head + "[file.1\n", "line 3: unclosed section"},
        {head + "garbage\n" + fileSection(1, "a"), "line 3: not a key"},
        {"[update]\nnewversion=2.x\n" + fileSection(1, "a"), "not a version"},
        {"[update]\nnewversion=2.3\nnewversion=9.9\n" + fileSection(1, "a"), "given twice"},
        {"[update]\nnewversion=2.3\nother=1\n" + fileSection(1, "a"), "nothing else"},
        {head + fileSection(1, "a") + fileSection(1, "b"), "section [file.1] given twice"},
        {head + fileSection(1, "a") + fileSection(2, "A"), "names a file given before"},
        {head + fileSection(1, "../clvra"), "leaves the program folder"},
        {head + fileSection(1, "/etc/passwd"), "leaves the program folder"},
        {head + fileSection(1, "..\\clvra.exe"), "leaves the program folder"},
        {head + fileSection(1, ""), "leaves the program folder"},
        {head + fileSection(1, "a", "extra=1\n"), "unknown key"},
        {head + fileSection(0, "a"), "unknown section [file.0]"},
        {head + fileSection(65, "a"), "unknown section [file.65]"},
        {head + "[other]\n" + fileSection(1, "a"), "unknown section [other]"},
        {head + "[file.1]\nname=a\nurl=file:///etc/passwd\nsize=1\nsha256=" + kSha + "\n",
         "not an http or https address"},
        {head + "[file.1]\nname=a\nurl=http://h/a\nsize=-1\nsha256=" + kSha + "\n", "size"},
        {head + "[file.1]\nname=a\nurl=http://h/a\nsize=600000000\nsha256=" + kSha + "\n", "size"},
        {head + "[file.1]\nname=a\nurl=http://h/a\nsize=1\nsha256=abc\n", "sha256"},
        {head + "[file.1]\nname=a\nurl=http://h/a\nsize=1\n", "has no sha256"},
        {std::string(kMaxControlFileBytes + 1, ';'), "larger than"},
    };
    // Every case must both fail and give a reason; the text is printed with any failed expectation
    // so the failing case can be found.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseControlFile(c.text, error)) << c.text;
        // Only a substring is matched, so the wording around the fragment can change without
        // breaking the test.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\ngave: " << error;
    }
}

TEST(SafeFileName, KeepsFilesInsideTheProgramFolder) {
    // Accepted names include ".." inside a part ("a..b") and a leading dot, since neither is a
    // whole "." or ".." part.
    for (const char* name :
         {"clvra", "clvra.exe", "languages/hungarian.lng", "help/clvra-e.chm", "a..b", ".hidden"}) {
        EXPECT_TRUE(isSafeFileName(name)) << name;
    }
    // Rejected: empty names and parts, "." and ".." parts, absolute, drive and network paths,
    // backslash separators, a trailing dot or space, and control or special characters.
    for (const char* name :
         {"", "..", ".", "../x", "a/../../x", "a/./b", "/abs", "a//b", "a/", "C:x", "C:\\x",
          "a\\..\\b", "\\\\server\\share", "clvra.exe.", "clvra.exe ", "a\tb", "a|b", "con?"}) {
        EXPECT_FALSE(isSafeFileName(name)) << name;
    }
    // The length-taking constructor keeps the embedded NUL, which a plain C string would end at.
    EXPECT_FALSE(isSafeFileName(std::string("a\0b", 3)));
    // 256 characters is already too long.
    EXPECT_FALSE(isSafeFileName(std::string(256, 'a')));
}

TEST(FileVersion, ReadsOneToFourNumbers) {
    EXPECT_EQ(parseFileVersion("2.2.0.1"), (FileVersion{2, 2, 0, 1}));
    EXPECT_EQ(parseFileVersion("3"), (FileVersion{3, 0, 0, 0}));
    EXPECT_EQ(parseFileVersion("65535.0.10"), (FileVersion{65535, 0, 10, 0}));
    // Rejected: empty parts, more than four parts, 65536, letters, spaces, signs and other
    // separators.
    for (const char* text : {"", ".", "2.", ".2", "2..3", "1.2.3.4.5", "65536", "2.a", " 2", "2 ",
                             "-1", "+1", "2,3"}) {
        EXPECT_FALSE(parseFileVersion(text)) << text;
    }
    // Compared number by number, not as text.
    EXPECT_GT(*parseFileVersion("2.10"), *parseFileVersion("2.9.9.9"));
}

}  // namespace
}  // namespace calvora::services::update
