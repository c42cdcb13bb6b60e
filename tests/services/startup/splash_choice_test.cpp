/*
 * Tests readSplashChoice against a real configuration home in a temporary folder, read through the
 * POSIX folder tree and the Linux profile. Each case writes config.ini under a maker folder and
 * checks whether the splash is shown. It also checks the configuration folder returned, which ends
 * in "/". A further test covers a first start with no configuration at all.
 */
#include "services/startup/splash_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/special_folders_xdg.h"

namespace calvora::services::startup {
namespace {

namespace fs = std::filesystem;

// A real configuration home in a temporary folder, read through the Linux profile.
class SplashChoiceTest : public ::testing::Test {
protected:
    // The random seed and the test name make the folder unique to this run and this test.
    fs::path home =
        fs::temp_directory_path() /
        ("calvora-splash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only XDG_CONFIG_HOME is answered, with the temporary home; every other variable reads as
    // unset.
    platform::linux_os::XdgSpecialFolders folders{[this](std::string_view name) {
        return name == "XDG_CONFIG_HOME" ? std::optional<std::string>(home.string())
                                         : std::optional<std::string>();
    }};
    platform::linux_os::PosixFolderTree tree;
    platform::linux_os::LinuxProfile profile;

    // Created before each test and removed after it, so no test sees another test's files.
    void SetUp() override { fs::create_directories(home); }
    void TearDown() override { fs::remove_all(home); }

    void writeConfig(const std::string& makerFolder, const std::string& text) {
        fs::create_directories(home / makerFolder / "Calvora");
        std::ofstream(home / makerFolder / "Calvora" / "config.ini") << text;
    }
};

TEST_F(SplashChoiceTest, TheStoredChoiceIsReadWhereverTheMakerFolderIsSpelt) {
    struct Case {
        const char* makerFolder;
        const char* content;
        bool expected;
    };
    // Only Splash=0 hides the splash; 1, a missing key, or a non-numeric value leave it shown. The
    // maker folder is found in either spelling, and the returned path keeps the spelling on disk.
    const Case cases[] = {
        {"dorvante", "[LastChoice]\nSplash=0\n", false},
        {"DORVANTE", "[LastChoice]\nSplash=0\n", false},
        {"dorvante", "[LastChoice]\nSplash=1\n", true},
        {"dorvante", "[LastChoice]\nLicense=0\n", true},
        {"dorvante", "[LastChoice]\nSplash=no\n", true},
    };
    for (const auto& c : cases) {
        // Reset for each case, so exactly one maker folder exists when the choice is read.
        fs::remove_all(home);
        fs::create_directories(home);
        writeConfig(c.makerFolder, c.content);
        const SplashChoice choice = readSplashChoice(folders, tree, profile);
        EXPECT_EQ(choice.showSplash, c.expected) << c.makerFolder << ": " << c.content;
        EXPECT_EQ(choice.configFolder, (home / c.makerFolder / "Calvora").string() + "/");
    }
}

TEST_F(SplashChoiceTest, AFirstStartShowsTheSplashAndCreatesNoFolder) {
    const SplashChoice choice = readSplashChoice(folders, tree, profile);
    EXPECT_TRUE(choice.showSplash);
    // With no folder on disk, the upper-case spelling is returned and nothing is created, which
    // the empty home confirms.
    EXPECT_EQ(choice.configFolder, (home / "DORVANTE" / "Calvora").string() + "/");
    EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace
}  // namespace calvora::services::startup
