/*
 * Drives UpdateOffer, the start-up update prompt, on the fixture's real TWebUpdate and HTTP
 * server, with fake connection and language services. AnsweringDialogs gives a preset answer to
 * every question and records the questions, notices and front-raises; EnglishTexts returns one
 * constant for any text key. One test checks that Yes installs and restarts while No keeps the old
 * program and raises the main window. The other checks that a copy installed by a package manager
 * only gets notices and fetches nothing but the control file and its signature.
 */
#include "platform/fake/fake_network.h"
#include "update/UpdateOffer.h"
#include "update_fixture.h"

namespace calvora::services::update::test {
namespace {

// Every question gets the answer set in answer; warnings are dropped without being counted.
class AnsweringDialogs final : public UpdateDialogs {
public:
    Answer answer = Answer::Yes;
    std::vector<std::u16string> questions;
    int informations = 0;
    int broughtToFront = 0;

    Answer askQuestion(const std::u16string&, const std::u16string& text) override {
        questions.push_back(text);
        return answer;
    }
    void showWarning(const std::u16string&) override {}
    void showInformation(const std::u16string&) override { ++informations; }
    void bringMainWindowToFront() override { ++broughtToFront; }
};

class EnglishTexts final : public ConstantTexts {
public:
    std::u16string constantText(std::string_view) override { return u"constant"; }
};

// The start-up offer on the real component: the user's answer decides what is installed.
TEST_F(UpdateServerTest, TheOfferAtStartInstallsOnYesAndLeavesAllOnNo) {
    platform::fake::FakeInternetConnection connection;
    platform::fake::FakeSystemLanguage system;
    settings::Tdorvoslang osLang(system);
    EnglishTexts texts;
    publish(offer("2.3.0.0", {{"clvra", "the new program"}}));

    // Each answer gets new dialogs and a new offer but shares the fixture, so No runs first and
    // leaves the old program in place for Yes to replace.
    for (auto answer : {UpdateDialogs::Answer::No, UpdateDialogs::Answer::Yes}) {
        AnsweringDialogs dialogs;
        dialogs.answer = answer;
        UpdateOffer updateOffer({m_webUpdate, dialogs, connection, osLang, m_language, texts},
                                m_server.url(kControlPath));
        offerUpdateAtStart(updateOffer, 0);

        ASSERT_EQ(dialogs.questions.size(), 1u);
        // The question carries the version read from the served control file.
        EXPECT_EQ(dialogs.questions[0],
                  u"A new version 2.3.0.0 is available!\r\n"
                  u"Do you want to install the update ( recommended ) ?");
        const bool yes = answer == UpdateDialogs::Answer::Yes;
        EXPECT_EQ(programFile("clvra"), yes ? "the new program" : kOldProgram);
        // On No the main window is raised and nothing restarts; on Yes the restart starts once and
        // the window is not raised.
        EXPECT_EQ(dialogs.broughtToFront, yes ? 0 : 1);
        EXPECT_EQ(m_restart.started, yes ? 1 : 0);
    }
}

// A packaged copy on the real component: "Yes" is never asked, nothing is fetched but the
// control file and its signature, and the program folder stays as the package left it.
TEST_F(UpdateServerTest, APackagedCopyDownloadsNothingIntoItsFolder) {
    platform::fake::FakeInternetConnection connection;
    platform::fake::FakeSystemLanguage system;
    settings::Tdorvoslang osLang(system);
    EnglishTexts texts;
    publish(offer("2.3.0.0", {{"clvra", "the new program"}, {"languages/new.lng", "new"}}));
    const std::set<std::string> before = programFolderListing();

    AnsweringDialogs dialogs;
    // The installer is given as PackageManager, the case where the program folder belongs to the
    // package.
    UpdateOffer updateOffer({m_webUpdate, dialogs, connection, osLang, m_language, texts,
                             UpdateInstaller::PackageManager},
                            m_server.url(kControlPath));
    offerUpdateAtStart(updateOffer, 0);
    // The second path, through the icon, also returns true without asking anything.
    EXPECT_TRUE(updateOffer.updateimgClick());

    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dialogs.informations, 2);  // the start's notice and the icon's
    EXPECT_EQ(programFolderListing(), before);
    EXPECT_EQ(programFile("clvra"), kOldProgram);
    EXPECT_EQ(m_restart.started, 0);
    // Each requested path begins with the control path, which covers both the control file and its
    // ".sig".
    for (const std::string& path : m_server.requestedPaths()) {
        EXPECT_TRUE(path.starts_with(kControlPath)) << path << " was downloaded";
    }
}

}  // namespace
}  // namespace calvora::services::update::test
