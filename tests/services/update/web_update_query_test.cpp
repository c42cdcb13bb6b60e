/*
 * Checks how the web update component decides whether to offer anything, based on the control file
 * a local HTTP server serves. Each parameter case publishes a control file with a chosen signing
 * and makes one query. It then checks the result, whether the query counts as answered, the log
 * line, and that the program folder still holds only the old program. Further tests change the
 * file after signing, stop the server, and follow the requests that two queries make.
 */
#include <fstream>

#include "update_fixture.h"

namespace calvora::services::update::test {
namespace {

struct QueryCase {
    const char* what;
    std::string control;  // "@" stands for a valid control file offering version
    const char* version;
    Signing signing;
    bool offered;
    const char* logged;
};

// gtest prints a parameter through this overload, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << c.what;
}

class QueryTest : public UpdateServerTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, OffersOnlyANewerVersionFromASignedValidControlFile) {
    const QueryCase& c = GetParam();
    // Built for every case, but only published when the case's control is "@".
    const std::string valid = offer(c.version, {{"clvra", "the new program"}});
    publish(c.control == "@" ? valid : c.control, c.signing);

    EXPECT_EQ(m_webUpdate.queryNewVersion(false), c.offered);
    // Only a signed, valid control file is an answer; "no new version" is one too.
    const bool answered = c.offered || std::string(c.logged).find("No new version") == 0;
    EXPECT_EQ(m_webUpdate.lastQueryAnswered(), answered);
    EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
    // A query only reads. Whatever it decides, the program folder keeps its one old file.
    EXPECT_EQ(programFolderListing(), std::set<std::string>{"clvra"});
    EXPECT_EQ(programFile("clvra"), kOldProgram);
    if (c.offered) {
        EXPECT_EQ(m_webUpdate.newVersionText(), c.version);
    }
}

// A hand-written control file whose only file name climbs out of the program folder. The 64
// characters only fill the checksum field.
const std::string kTraversal =
    "[update]\nnewversion=9.0\n[file.1]\nname=../clvra\nurl=http://127.0.0.1/x\nsize=1\n"
    "sha256=" +
    std::string(64, 'a') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryTest,
    ::testing::Values(
        QueryCase{"newer", "@", "2.3.0.0", Signing::Trusted, true,
                  "New version available: 2.3.0.0"},
        QueryCase{"newer in the last part", "@", "2.2.0.2", Signing::Trusted, true, "2.2.0.2"},
        QueryCase{"same", "@", "2.2.0.1", Signing::Trusted, false, "No new version available"},
        QueryCase{"same, shorter", "@", "2.2", Signing::Trusted, false, "No new version"},
        QueryCase{"older", "@", "2.1.9.9", Signing::Trusted, false, "No new version available"},
        QueryCase{"malformed", "this is no control file\n[", "", Signing::Trusted, false,
                  "invalid: line 1"},
        QueryCase{"no signature", "@", "9.0", Signing::None, false, "has no signature"},
        QueryCase{"signed by another key", "@", "9.0", Signing::OtherKey, false,
                  "not signed by the maker"},
        QueryCase{"garbled signature", "@", "9.0", Signing::Garbled, false, "not signed"},
        QueryCase{"path traversal", kTraversal, "", Signing::Trusted, false,
                  "leaves the program folder: ../clvra"}),
    [](const auto& info) {
        // Parameter names may contain only letters, digits and underscores, so every other
        // character becomes '_'. The cast keeps negative char values away from std::isalnum.
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(UpdateServerTest, ASignatureOverOtherBytesDoesNotCoverTheControlFile) {
    const std::string signedText = offer("2.3.0.0", {{"clvra", "the new program"}});
    publish(signedText);
    // The signature stays; one byte of the control file changes.
    std::string tampered = signedText;
    // Seven characters are replaced by seven, so only one digit of the version differs from the
    // signed bytes.
    tampered.replace(tampered.find("2.3.0.0"), 7, "2.3.0.1");
    std::ofstream(m_served / "update/clvra/clvra_update.inf", std::ios::binary) << tampered;

    EXPECT_FALSE(m_webUpdate.queryNewVersion(false));
    EXPECT_NE(logText().find("not signed by the maker"), std::string::npos);
}

TEST_F(UpdateServerTest, AnUnreachableServerOffersNothing) {
    std::string url;
    {
        // The server lives only in this block. After it, the address points to a place where
        // nothing answers.
        LocalHttpServer gone(m_served);
        url = gone.url(kControlPath);
    }
    m_webUpdate.setURL(url);

    EXPECT_FALSE(m_webUpdate.queryNewVersion(false));
    EXPECT_FALSE(m_webUpdate.lastQueryAnswered());
    // Without an answered query there is nothing for runUpdate to run.
    EXPECT_EQ(m_webUpdate.runUpdate(false), UpdateRunOutcome::NothingOffered);
    EXPECT_NE(logText().find("could not be downloaded: " + url), std::string::npos) << logText();
}

TEST_F(UpdateServerTest, EachQueryReadsTheServerAfreshWithTheComponentsAgent) {
    publish(offer("2.3.0.0", {{"clvra", "new"}}));
    EXPECT_TRUE(m_webUpdate.queryNewVersion(false));
    publish(offer("2.2.0.1", {{"clvra", "new"}}));
    EXPECT_FALSE(m_webUpdate.queryNewVersion(false));

    // Each query fetches the control file and then its signature. The second query asks again
    // instead of reusing the first answer.
    const std::vector<std::string> expected{kControlPath, std::string(kControlPath) + ".sig",
                                            kControlPath, std::string(kControlPath) + ".sig"};
    EXPECT_EQ(m_server.requestedPaths(), expected);
    for (const std::string& agent : m_server.userAgents()) {
        EXPECT_EQ(agent, "TWebUpdate");
    }
    // The log carries the component's date and time pictures.
    EXPECT_EQ(logText().rfind("11/12/2026 14:03 ", 0), 0u) << logText();
}

}  // namespace
}  // namespace calvora::services::update::test
