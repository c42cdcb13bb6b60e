/*
 * Runs whole updates against files served by a local HTTP server and checks what ends up in the
 * program folder. A query must find the offer before runUpdate is called. The outcome, the fake
 * view's record of questions, progress and closing, the restart fake and the log then show which
 * path was taken. Replacing the program asks the shutdown question and restarts, while other files
 * are installed without asking. Every failed download, cancel or folder link out of the program
 * folder leaves the folder as it was, including files listed before the one that failed.
 */
#include <fstream>

#include "update_fixture.h"

namespace calvora::services::update::test {
namespace {

namespace fs = std::filesystem;

const std::string kNewProgram(200 * 1024, 'P');  // large enough for several progress calls
// Just enough for a language file that carries a language id.
const std::string kLanguageFile = "[#LANGID]\nLANGID=0x040E\n";

TEST_F(UpdateServerTest, ReplacingTheProgramAsksInstallsAllAndRestarts) {
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}, {"languages/hungarian.lng", kLanguageFile}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));

    // true asks for the run to move into the program folder, which the current-path check below
    // confirms.
    EXPECT_EQ(m_webUpdate.runUpdate(true), UpdateRunOutcome::Restarting);

    EXPECT_EQ(programFile("clvra"), kNewProgram);
    EXPECT_EQ(programFile("languages/hungarian.lng"), kLanguageFile);
    EXPECT_EQ(programFolderListing(),
              (std::set<std::string>{"clvra", "languages", "languages/hungarian.lng"}));
    // Still a program that can be started.
    EXPECT_NE(fs::status(m_program / "clvra").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    ASSERT_EQ(m_view.questions.size(), 1u);
    EXPECT_EQ(m_view.questions[0], u"Shutdown application to update executable files ?");
    // Each file is shown with its name and its place in the list, "1/2" and then "2/2".
    EXPECT_EQ(m_view.shown, (std::vector<std::string>{"clvra 1/2", "languages/hungarian.lng 2/2"}));
    EXPECT_GT(m_view.progressCalls, 0);
    EXPECT_EQ(m_view.hidden, 1);
    EXPECT_EQ(m_restart.started, 1);
    // The restart is started and the application closed, once each.
    EXPECT_EQ(m_view.closed, 1);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_program));
    EXPECT_NE(logText().find("Update completed"), std::string::npos);
}

TEST_F(UpdateServerTest, OtherFilesAreInstalledWithoutQuestionOrRestart) {
    publish(offer("2.3.0.0", {{"help/clvra-e.chm", "help"}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));

    // Only a help file is offered, so neither the shutdown question nor the restart comes.
    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Installed);
    EXPECT_EQ(programFile("help/clvra-e.chm"), "help");
    EXPECT_TRUE(m_view.questions.empty());
    EXPECT_EQ(m_restart.started, 0);
    // The offer is used up: a second run has nothing to do.
    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::NothingOffered);
}

TEST_F(UpdateServerTest, NoToTheShutdownQuestionInstallsNothing) {
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}, {"extra.txt", "extra"}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));
    m_view.answerYes = false;

    // extra.txt is not installed either, although it is not the program: all files are dropped
    // together.
    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Cancelled);
    EXPECT_EQ(programFolderListing(), std::set<std::string>{"clvra"});
    EXPECT_EQ(programFile("clvra"), kOldProgram);
    EXPECT_EQ(m_restart.started, 0);
    EXPECT_NE(logText().find("cancelled by the user"), std::string::npos);
}

TEST_F(UpdateServerTest, TheShutdownQuestionIsInTheSystemsLanguage) {
    // With 1038 as the system language, the shutdown question is asked in Hungarian.
    m_language.defaultLangId = 1038;
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));
    m_view.answerYes = false;
    m_webUpdate.runUpdate(false);

    ASSERT_EQ(m_view.questions.size(), 1u);
    EXPECT_EQ(m_view.questions[0], u"Leállítja az alkalmazást, hogy frissítse a programot ?");
}

struct BadDownload {
    const char* what;
    ServedFile second;
    bool cutOff;
    const char* logged;
};

void PrintTo(const BadDownload& c, std::ostream* out) {
    *out << c.what;
}

class BadDownloadTest : public UpdateServerTest,
                        public ::testing::WithParamInterface<BadDownload> {};

// The first file is sound; the second fails. Nothing may be installed, nothing left behind.
TEST_P(BadDownloadTest, NothingIsInstalledAndNothingLeftBehind) {
    const BadDownload& c = GetParam();
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}, c.second}));
    if (c.cutOff) {
        // The second file of the list is served as /files/2.
        m_server.cutOffHalfway("/files/2");
    }
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));

    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Failed);
    EXPECT_EQ(programFolderListing(), std::set<std::string>{"clvra"});
    EXPECT_EQ(programFile("clvra"), kOldProgram);
    // The program is listed first, yet no question was asked, because the run failed before the
    // question would come.
    EXPECT_TRUE(m_view.questions.empty());
    EXPECT_EQ(m_restart.started, 0);
    // The progress window is hidden once on the way out of the failed run.
    EXPECT_EQ(m_view.hidden, 1);
    const std::string log = logText();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("Nothing was installed"), std::string::npos) << log;
}

// In each ServedFile, the second string is announced in the control file and the third, when
// given, is what the server sends. "good bytes" is 10 bytes, hence "expected 10" against the 4
// bytes of "good". Bytes beyond the announced size are logged as a failed download, not as a
// failed file check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDownloadTest,
    ::testing::Values(BadDownload{"WrongChecksum",
                                  {"data.bin", "good bytes", "evil bytes"},
                                  false,
                                  "File check failed, file deleted: data.bin (SHA-256)"},
                      BadDownload{
                          "ShorterThanAnnounced",
                          {"data.bin", "good bytes", "good"},
                          false,
                          "File check failed, file deleted: data.bin (size 4, expected 10)"},
                      BadDownload{"LongerThanAnnounced",
                                  {"data.bin", "good bytes", "good bytes and more"},
                                  false,
                                  "Download failed: data.bin"},
                      BadDownload{"CutOffHalfway",
                                  {"data.bin", std::string(100000, 'd')},
                                  true,
                                  "Download failed: data.bin"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(UpdateServerTest, AFileMissingOnTheServerInstallsNothing) {
    publish(offer("2.3.0.0", {{"data.bin", "good bytes"}}));
    // The first listed file is served as files/1, so removing it makes its download fail.
    fs::remove(m_served / "files/1");
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));
    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Failed);
    EXPECT_EQ(programFolderListing(), std::set<std::string>{"clvra"});
    EXPECT_NE(logText().find("Download failed: data.bin"), std::string::npos) << logText();
}

TEST_F(UpdateServerTest, CancellingTheDownloadInstallsNothing) {
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));
    // The fake view is set to cancel the downloads.
    m_view.cancelDownloads = true;

    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Failed);
    EXPECT_EQ(programFolderListing(), std::set<std::string>{"clvra"});
    EXPECT_EQ(programFile("clvra"), kOldProgram);
}

TEST_F(UpdateServerTest, AFolderLinkedOutOfTheProgramFolderIsRefused) {
    const fs::path outside = m_temp.path() / "outside";
    fs::create_directories(outside);
    // help, inside the program folder, is a link to a folder outside it.
    fs::create_directory_symlink(outside, m_program / "help");
    publish(offer("2.3.0.0", {{"clvra", kNewProgram}, {"help/clvra-e.chm", "help"}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));

    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Failed);
    // Nothing is written through the link, and the program keeps its old bytes although it is
    // listed first.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(programFile("clvra"), kOldProgram);
    // The link itself stays; only what would go through it is refused.
    EXPECT_EQ(programFolderListing(), (std::set<std::string>{"clvra", "help"}));
    EXPECT_NE(logText().find("Installation failed: help/clvra-e.chm"), std::string::npos);
}

TEST_F(UpdateServerTest, NoFolderIsMadeThroughALinkOutOfTheProgramFolder) {
    const fs::path outside = m_temp.path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, m_program / "evil");
    // languages/ is listed first and does not exist yet. Every target is checked before any folder
    // is made, so it must not appear.
    publish(offer("2.3.0.0",
                  {{"languages/Deutsch.lng", kLanguageFile}, {"evil/made/by/update/x", "x"}}));
    ASSERT_TRUE(m_webUpdate.queryNewVersion(false));

    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::Failed);
    EXPECT_TRUE(fs::is_empty(outside));
    // Nothing at all was made, not even the folder of the file listed first.
    EXPECT_EQ(programFolderListing(), (std::set<std::string>{"clvra", "evil"}));
    EXPECT_NE(logText().find("Installation failed: evil/made/by/update/x"), std::string::npos);
}

}  // namespace
}  // namespace calvora::services::update::test
