// clvra-format as an ordinary user formats a stick through pkexec and the disk service when
// polkit allows it, with the report a root run gives; refused, it says why and writes nothing.
// Real polkitd and pkexec; the test user and its rules come from the polkit test support.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/linux/polkit_check.h"
#include "polkit_session.h"

#include "storage_test_shell.h"

namespace calvora::testing {
namespace {
namespace fs = std::filesystem;

const auto* const kPolkit = ::testing::AddGlobalTestEnvironment(
    new PolkitEnvironment(PolkitSession::Options{CALVORA_SERVICE_FOLDER}));

const std::string kService = std::string(CALVORA_SERVICE_FOLDER) + "/clvra-disk-service";

using calvora::storage::testing::contentOf;
using calvora::storage::testing::shell;
using calvora::testing::LoopStickTest;

// The report with what differs between two runs (time, letter, device) made alike.
std::string comparable(const std::string& report, const std::string& device) {
    std::string text = std::regex_replace(report, std::regex("\\d\\d:\\d\\d:\\d\\d"), "TIME");
    text = std::regex_replace(text, std::regex("Date: .*"), "Date: DATE");
    text = std::regex_replace(text, std::regex(device), "DEVICE");
    text = std::regex_replace(text, std::regex("[A-Z]:\\\\"), "X:\\");
    return std::regex_replace(text, std::regex("in [0-9.]+ s[^\\n]*"), "in S");
}

class UserFormatTest : public LoopStickTest<RealPolkitTest> {
protected:
    UserFormatTest() : LoopStickTest("calvora-user", {"mkfs.fat"}) {}

    // A loop device over a new image of the test's own, holding FAT32 and data; the image is
    // the test user's, as a stick's loop device is a removable drive only for a user who could
    // write its file.
    std::string stick(const std::string& name) {
        const std::string loop = sticks().stick(name, "KEEPME", "the user's data");
        EXPECT_EQ(::chmod(sticks().folder().c_str(), 0711), 0);
        EXPECT_EQ(::chown(sticks().imageOf(loop).c_str(), polkit().testUid(), polkit().testGid()),
                  0);
        return loop;
    }
};

TEST_F(UserFormatTest, AllowedByPolkitTheUserFormatsThroughTheServiceAsRootWould) {
    const std::string asRoot = stick("root.img");
    const std::string asUser = stick("user.img");
    ASSERT_FALSE(asRoot.empty());
    ASSERT_FALSE(asUser.empty());
    polkit().setRules(
        {{platform::linux_os::kFormatActionId, PolkitRuleAnswer::Yes}, pkexecGrant(kService)});

    // The report alone: progress goes to standard error.
    const std::string reportFile = (sticks().folder() / "root-report").string();
    ASSERT_EQ(std::system((std::string(CLVRA_FORMAT_PROGRAM) + " --yes --label X " + asRoot + " >" +
                           reportFile + " 2>/dev/null")
                              .c_str()),
              0);
    const std::string rootReport = contentOf(reportFile);
    const UserRun user =
        polkit().runProgramAsTestUser({CLVRA_FORMAT_PROGRAM, "--yes", "--label", "X", asUser});

    ASSERT_TRUE(user.exitCode) << user.err;
    EXPECT_EQ(*user.exitCode, 0) << user.out << user.err;
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + asUser), "X\n");
    EXPECT_EQ(comparable(user.out, asUser), comparable(rootReport, asRoot));
    EXPECT_NE(user.out.find("Finished : OK"), std::string::npos) << user.out;
}

#ifdef CALVORA_WINDOW_FORMAT_PROGRAM
// The main window as the user, wired as clvra is: its engine reaches the stick only through
// pkexec and the service, and the report in the window is the one a root window gives.
TEST_F(UserFormatTest, TheWindowAsTheUserFormatsThroughTheServiceAsRootWould) {
    const std::string asRoot = stick("window-root.img");
    const std::string asUser = stick("window-user.img");
    ASSERT_FALSE(asRoot.empty());
    ASSERT_FALSE(asUser.empty());
    polkit().setRules(
        {{platform::linux_os::kFormatActionId, PolkitRuleAnswer::Yes}, pkexecGrant(kService)});
    const fs::path home = sticks().folder() / "home";
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), polkit().testUid(), polkit().testGid()), 0);
    const std::map<std::string, std::string> desktop{{"HOME", home.string()},
                                                     {"QT_QPA_PLATFORM", "offscreen"},
                                                     {"LANG", "C.UTF-8"},
                                                     {"PATH", "/usr/bin:/bin"}};

    const UserRun root =
        polkit().runProgram({CALVORA_WINDOW_FORMAT_PROGRAM, asRoot, "window"}, desktop);
    const UserRun user =
        polkit().runProgramAsTestUser({CALVORA_WINDOW_FORMAT_PROGRAM, asUser, "window"}, desktop);

    ASSERT_TRUE(root.exitCode && user.exitCode) << root.err << user.err;
    ASSERT_EQ(*root.exitCode, 0) << root.out << root.err;
    EXPECT_NE(root.err.find("in this process"), std::string::npos) << root.err;
    EXPECT_EQ(*user.exitCode, 0) << user.out << user.err;
    EXPECT_NE(user.err.find("through the disk service"), std::string::npos) << user.err;
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + asUser), "WINDOW\n");
    EXPECT_EQ(comparable(user.out, asUser), comparable(root.out, asRoot));

    // What ps shows: no service before the first format, then one as root, and none once the
    // window has gone.
    EXPECT_NE(user.err.find("before the format, services: none"), std::string::npos) << user.err;
    std::smatch service;
    ASSERT_TRUE(std::regex_search(
        user.err, service, std::regex("after the format, services: pid=(\\d+) uid=(\\d+)\n")))
        << user.err;
    EXPECT_EQ(service[2], "0") << "the service runs as root";
    const fs::path serviceProcess = "/proc/" + service[1].str();
    for (int waited = 0; fs::exists(serviceProcess) && waited < 50; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(serviceProcess)) << "the service outlived the window";
}
#endif

// The probe for fake capacity as the user: through the service, with the report a root probe
// gives, and the stick keeps its data; refused by polkit, nothing is written.
TEST_F(UserFormatTest, TheUsersProbeGoesThroughTheServiceAsRootsWould) {
    const std::string asRoot = stick("probe-root.img");
    const std::string asUser = stick("probe-user.img");
    ASSERT_FALSE(asRoot.empty());
    ASSERT_FALSE(asUser.empty());
    const std::string before = contentOf(sticks().imageOf(asUser));
    polkit().setRules(
        {{platform::linux_os::kFormatActionId, PolkitRuleAnswer::Yes}, pkexecGrant(kService)});

    const UserRun root = polkit().runProgram({CLVRA_FORMAT_PROGRAM, "--probe", "--yes", asRoot});
    const UserRun user =
        polkit().runProgramAsTestUser({CLVRA_FORMAT_PROGRAM, "--probe", "--yes", asUser});

    ASSERT_TRUE(root.exitCode && user.exitCode) << root.err << user.err;
    ASSERT_EQ(*root.exitCode, 0) << root.out << root.err;
    EXPECT_EQ(*user.exitCode, 0) << user.out << user.err;
    EXPECT_NE(user.out.find("the stick holds what it held before"), std::string::npos) << user.out;
    EXPECT_EQ(comparable(user.out, asUser), comparable(root.out, asRoot));
    EXPECT_TRUE(contentOf(sticks().imageOf(asUser)) == before) << "the stick was changed";

    polkit().grantNothing();
    const UserRun refused =
        polkit().runProgramAsTestUser({CLVRA_FORMAT_PROGRAM, "--probe", "--yes", asUser});
    ASSERT_TRUE(refused.exitCode) << refused.err;
    EXPECT_EQ(*refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("administrator rights are needed to probe"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_TRUE(contentOf(sticks().imageOf(asUser)) == before) << "the stick was changed";
}

TEST_F(UserFormatTest, RefusedByPolkitNothingIsWrittenAndTheUserIsTold) {
    const std::string loop = stick("refused.img");
    ASSERT_FALSE(loop.empty());
    const std::string before = contentOf(sticks().imageOf(loop));
    polkit().grantNothing();

    const UserRun user =
        polkit().runProgramAsTestUser({CLVRA_FORMAT_PROGRAM, "--yes", "--label", "X", loop});

    ASSERT_TRUE(user.exitCode) << user.err;
    EXPECT_EQ(*user.exitCode, 1) << user.out << user.err;
    EXPECT_NE(user.err.find("Administrator rights are needed"), std::string::npos) << user.err;
    EXPECT_TRUE(user.out.empty()) << user.out;
    EXPECT_TRUE(contentOf(sticks().imageOf(loop)) == before) << "the stick was changed";
}

}  // namespace
}  // namespace calvora::testing
