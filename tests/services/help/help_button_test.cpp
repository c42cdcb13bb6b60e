/*
 * Tests how the help button picks a help file and reports when help is missing. A fake library
 * records display calls, a fake file presence says which help files exist, and a recording box
 * keeps every message shown. Each test builds a HelpBinding over the fake library and a HelpButton
 * over that binding. It then clicks with a language index and checks which path reached the
 * library, or that "Help not available!" appeared instead. Further tests cover the binding's load
 * and unload over its lifetime, and how the relative file name follows the program folder's
 * delimiter.
 */
#include "services/help/help_button.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_help_services.h"
#include "platform/fake/fake_settings_services.h"

namespace calvora::services::help {
namespace {

using namespace platform::fake;

// Keeps every text shown, in order, so a test can compare the whole sequence; an empty vector
// means no message appeared.
class RecordingBox final : public InformationBox {
public:
    std::vector<std::string> shown;
    void showInformation(std::string_view text) override { shown.emplace_back(text); }
};

// Opened names are compared with these exact strings, so the "./" inside is part of what the
// button must produce.
constexpr const char* kEnglish = "/opt/calvora/./help/clvra-e.chm";
constexpr const char* kHungarian = "/opt/calvora/./help/clvra-h.chm";

class HelpButtonTest : public ::testing::Test {
protected:
    FakeHelpLibrary library;
    FakeProgramLocation location;
    FakeFilePresence files;
    FakeFolderTree tree;
    FakeSystemLanguage systemLanguage;
    // Declared after tree and systemLanguage because members are built in declaration order and
    // this one takes references to both.
    settings::LanguageManager languages{tree, systemLanguage};
    RecordingBox box;

    // Collects the file of each recorded call and also asserts that every call was a display-topic
    // command with data 0, so any other command fails the test.
    std::vector<std::string> openedFiles() const {
        std::vector<std::string> out;
        for (const auto& call : library.calls) {
            EXPECT_EQ(call.command, platform::HelpLibrary::kDisplayTopic);
            EXPECT_EQ(call.data, 0u);
            out.push_back(call.file);
        }
        return out;
    }
};

TEST_F(HelpButtonTest, BothFilesMustBeInstalledAndTheIndexChoosesTheLanguage) {
    struct Case {
        bool english;
        bool hungarian;
        int index;
        const char* opened;  // nullptr: "Help not available!"
    };
    // Indexes -1 and 0 open English, and 1 and 2 open Hungarian, but only while both files exist;
    // for example {true, false, 0} shows the message even though the English file is present.
    const Case cases[] = {
        {true, true, -1, kEnglish},  {true, true, 0, kEnglish}, {true, true, 1, kHungarian},
        {true, true, 2, kHungarian}, {true, false, 0, nullptr}, {true, false, 1, nullptr},
        {false, true, 0, nullptr},   {false, true, 1, nullptr}, {false, false, -1, nullptr},
    };
    for (const auto& c : cases) {
        // The fixture lives across loop rounds, so recorded calls, messages and files are cleared,
        // and a new binding and button are built for each case.
        library.calls.clear();
        box.shown.clear();
        files.files.clear();
        if (c.english)
            files.files.insert(kEnglish);
        if (c.hungarian)
            files.files.insert(kHungarian);
        HelpBinding binding(library);
        HelpButton button(binding, location, files, languages, box);
        button.bitbtnhelpClick(c.index);

        // Names the failing case in each expectation's output, since all cases run inside one
        // test.
        const auto why = ::testing::Message() << "english " << c.english << " hungarian "
                                              << c.hungarian << " index " << c.index;
        if (c.opened == nullptr) {
            EXPECT_TRUE(library.calls.empty()) << why;
            EXPECT_EQ(box.shown, std::vector<std::string>{"Help not available!"}) << why;
        } else {
            EXPECT_EQ(openedFiles(), std::vector<std::string>{c.opened}) << why;
            EXPECT_TRUE(box.shown.empty()) << why;
        }
    }
}

TEST_F(HelpButtonTest, TheRelativeNameIsUsedWhenTheCurrentFolderIsTheProgramFolder) {
    // Only the Hungarian relative name is present. Click 1 opens that relative name, while click 0
    // opens the absolute English path because its relative form is not in the set.
    files.files = {kEnglish, kHungarian, "./help/clvra-h.chm"};
    HelpBinding binding(library);
    HelpButton button(binding, location, files, languages, box);
    button.bitbtnhelpClick(1);
    button.bitbtnhelpClick(0);
    EXPECT_EQ(openedFiles(), (std::vector<std::string>{"./help/clvra-h.chm", kEnglish}));
}

TEST_F(HelpButtonTest, AHelpLibraryThatCannotBeLoadedIsReportedAsHelpNotAvailable) {
    files.files = {kEnglish, kHungarian};
    // With loading refused, the click must neither call the library nor open anything; it only
    // shows the message.
    library.loadable = false;
    HelpBinding binding(library);
    HelpButton button(binding, location, files, languages, box);
    button.bitbtnhelpClick(0);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(box.shown, std::vector<std::string>{"Help not available!"});
    EXPECT_EQ(library.loads, 2);  // at start-up and once more on the click
}

TEST(HelpBinding, LoadsAtStartUpWhenAutomaticAndUnloadsAtTheEnd) {
    // For both settings, leaving the scope unloads exactly once, and the library reports itself
    // unloaded afterwards.
    for (const bool autoLoad : {true, false}) {
        FakeHelpLibrary library;
        {
            HelpBinding binding(library, autoLoad);
            EXPECT_EQ(binding.loaded(), autoLoad);
            EXPECT_EQ(library.unloads, 0);
        }
        EXPECT_EQ(library.unloads, 1);
        EXPECT_FALSE(library.loaded());
    }
}

TEST(HelpButton, RelativeHelpFileFollowsTheProgramFoldersDelimiter) {
    // A folder written with backslashes gives ".\help\..." and one written with "/" gives
    // "./help/...".
    EXPECT_EQ(HelpButton::relativeHelpFile("C:\\Program Files\\Calvora\\", "clvra-e.chm"),
              ".\\help\\clvra-e.chm");
    EXPECT_EQ(HelpButton::relativeHelpFile("/opt/calvora/", "clvra-h.chm"), "./help/clvra-h.chm");
}

}  // namespace
}  // namespace calvora::services::help
