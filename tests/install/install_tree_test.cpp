// The installed tree: the product folder with links in bin, the programs used from there as
// the menu and a terminal start them, and the desktop files checked by the desktop's own tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/administrator_start.h"
#include "program_runner.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using calvora::launcher::testing::environmentWithout;
using calvora::launcher::testing::ProgramRun;
using calvora::launcher::testing::readFile;
using calvora::launcher::testing::runProgram;
using calvora::launcher::testing::TempFolder;
using namespace std::chrono_literals;

ProgramRun sh(const std::string& command) {
    return runProgram("/bin/sh", {"-c", command}, fs::temp_directory_path(), environmentWithout({}),
                      300s);
}

bool haveTool(const std::string& name) {
    return sh("command -v " + name + " || test -x /usr/sbin/" + name).exitCode == 0;
}

// The value of a key in a desktop entry, empty when missing.
std::string desktopValue(const fs::path& file, const std::string& key) {
    std::istringstream lines(readFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

std::string annotation(const std::string& policy, const std::string& key) {
    std::smatch match;
    const std::regex pattern("<annotate key=\"" + key + "\">([^<]*)</annotate>");
    return std::regex_search(policy, match, pattern) ? match[1].str() : "";
}

class InstallTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = std::make_unique<TempFolder>();
        ProgramRun install = runProgram(
            CALVORA_CMAKE, {"--install", CALVORA_BUILD_DIR, "--prefix", prefix().string()},
            s_prefix->path(), environmentWithout({}), 300s);
        s_installLog = install.out + install.err;
        s_installed = install.exitCode == 0;
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog; }

    static fs::path prefix() { return s_prefix->path() / "usr"; }
    static fs::path product() { return prefix() / "lib/Calvora"; }

    static inline std::unique_ptr<TempFolder> s_prefix;
    static inline std::string s_installLog;
    static inline bool s_installed = false;
};

TEST_F(InstallTreeTest, ProductFolderHoldsTheProgramsAndTheirFiles) {
    std::vector<std::string> files = {
        "lib/Calvora/clvra-format",
        "lib/Calvora/clvra-admin",
        "lib/Calvora/web/weblaunch",
        "lib/Calvora/languages/magyar.lng",
        "share/applications/org.calvora.Calvora.desktop",
        "share/applications/org.calvora.Calvora.Website.desktop",
        "share/polkit-1/actions/org.calvora.Calvora.policy",
        "share/metainfo/org.calvora.Calvora.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.calvora.Calvora.svg",
        "share/man/man1/clvra-format.1",
    };
    if (CALVORA_HAS_CLVRA) {
        files.push_back("lib/Calvora/clvra");
    }
    if (haveTool("rsvg-convert")) {
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string edge = std::to_string(size);
            files.push_back("share/icons/hicolor/" + edge + "x" + edge +
                            "/apps/org.calvora.Calvora.png");
        }
    }
    for (const std::string& file : files) {
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    }
    for (const char* program : {"clvra-format", "weblaunch", "clvra-admin"}) {
        const fs::path path =
            program == std::string("weblaunch") ? product() / "web" / program : product() / program;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << program << " is not executable";
    }
}

TEST_F(InstallTreeTest, BinHoldsRelativeLinksIntoTheProductFolder) {
    std::vector<std::string> programs = {"clvra-format", "clvra-admin"};
    if (CALVORA_HAS_CLVRA) {
        programs.push_back("clvra");
    }
    for (const std::string& program : programs) {
        const fs::path link = prefix() / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link)) << program;
        EXPECT_TRUE(fs::read_symlink(link).is_relative()) << program;
        EXPECT_EQ(fs::canonical(link), fs::canonical(product() / program)) << program;
    }
    // A moved tree still works.
    const fs::path moved = s_prefix->path() / "moved";
    fs::create_directories(moved / "bin");
    fs::create_symlink(fs::read_symlink(prefix() / "bin/clvra-format"), moved / "bin/x");
    fs::create_directory_symlink(prefix() / "lib", moved / "lib");
    EXPECT_EQ(fs::canonical(moved / "bin/x"), fs::canonical(product() / "clvra-format"));
}

TEST_F(InstallTreeTest, InstalledClvraFormatFormatsAnImageThroughItsLink) {
    if (!haveTool("mkfs.fat") || !haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    TempFolder work;
    const fs::path program = prefix() / "bin/clvra-format";
    const auto env = environmentWithout({});
    ProgramRun version = runProgram(program, {"--version"}, work.path(), env, 60s);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("clvra-format ")) << version.out;

    ProgramRun format =
        runProgram(program, {"--create", "64M", "--label", "INSTALLED", "--yes", "stick.img"},
                   work.path(), env, 120s);
    ASSERT_EQ(format.exitCode, 0) << format.out << format.err;
    EXPECT_EQ(sh("blkid -p -s LABEL -o value " + (work.path() / "stick.img").string()).out,
              "INSTALLED\n");
}

struct LauncherCase {
    const char* name;
    bool fromMenuEntryFolder;  // else from the prefix, as a terminal might
    bool opensHomePage;
};

void PrintTo(const LauncherCase& value, std::ostream* out) {
    *out << value.name;
}

class InstalledWeblaunchTest : public InstallTreeTest,
                               public ::testing::WithParamInterface<LauncherCase> {};

// The launcher checks for the main program from its start folder: the menu entry's Path must
// lie so that "../..//Calvora/clvra" is the installed clvra.
TEST_P(InstalledWeblaunchTest, FindsTheMainProgramOnlyFromItsMenuEntryFolder) {
    const fs::path entry = prefix() / "share/applications/org.calvora.Calvora.Website.desktop";
    const fs::path program = desktopValue(entry, "Exec");
    const fs::path folder = desktopValue(entry, "Path");
    ASSERT_EQ(fs::canonical(program), fs::canonical(product() / "web/weblaunch"));
    if (!CALVORA_HAS_CLVRA && !fs::exists(product() / "clvra")) {
        std::ofstream(product() / "clvra") << "#!/bin/sh\n";  // where the build will put it
    }

    TempFolder tools;
    const fs::path record = tools.path() / "opened.txt";
    const fs::path xdgOpen =
        // Written aside and moved, so that the record never shows up half written.
        tools.makeFile("xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + record.string() +
                                       ".part' && mv '" + record.string() + ".part' '" +
                                       record.string() + "'\n");
    fs::permissions(xdgOpen, fs::perms::owner_all);
    // No display: a warning goes to standard error rather than waiting for an answer.
    auto env = environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PATH"});
    env["PATH"] = tools.path().string() + ":/usr/bin:/bin";
    env["QT_QPA_PLATFORM"] = "xcb";

    ProgramRun run =
        runProgram(program, {}, GetParam().fromMenuEntryFolder ? folder : prefix(), env, 60s);
    EXPECT_EQ(run.exitCode, 0);
    if (GetParam().opensHomePage) {
        for (int i = 0; i < 500 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(readFile(record), "http://www.calvora.example/home-e.html") << run.err;
    } else {
        EXPECT_NE(run.err.find("The installation of this Calvora is detective!"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(record));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledWeblaunchTest,
                         ::testing::Values(LauncherCase{"MenuEntryFolder", true, true},
                                           LauncherCase{"Prefix", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTreeTest, MenuEntryStartsTheProgramThePolkitActionAllows) {
    const std::string policy =
        readFile(prefix() / "share/polkit-1/actions/org.calvora.Calvora.policy");
    ASSERT_FALSE(policy.empty());
    const fs::path allowed = annotation(policy, "org.freedesktop.policykit.exec.path");
    ASSERT_TRUE(allowed.is_absolute()) << allowed;
    EXPECT_EQ(fs::canonical(allowed), fs::canonical(product() / "clvra-admin"));
    // The starter hands pkexec its own resolved path, which must be exactly this one.
    EXPECT_EQ(allowed, fs::canonical(allowed));
    EXPECT_EQ(annotation(policy, "org.freedesktop.policykit.exec.allow_gui"), "true");
    EXPECT_NE(policy.find("<allow_active>auth_admin_keep</allow_active>"), std::string::npos);

    const fs::path menuProgram =
        desktopValue(prefix() / "share/applications/org.calvora.Calvora.desktop", "Exec");
    EXPECT_EQ(fs::canonical(menuProgram), fs::canonical(allowed));
}

TEST_F(InstallTreeTest, TheAdministratorHintNamesTheInstalledStarter) {
    const std::string command = calvora::platform::kAdministratorStartCommand;
    EXPECT_NE(std::string(calvora::platform::administratorStartHint()).find(command),
              std::string::npos);
    EXPECT_EQ(fs::canonical(prefix() / "bin" / command), fs::canonical(product() / "clvra-admin"));
}

// clvra-admin, copied beside a stand-in clvra that writes down what it was started with.
class AdminStarterTest : public InstallTreeTest {
protected:
    void SetUp() override {
        InstallTreeTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "starting as another user needs root";
        }
        // The unprivileged run must be able to read the starter and write its record.
        fs::permissions(m_folder.path(), fs::perms::all);
        fs::copy_file(product() / "clvra-admin", m_folder.path() / "clvra-admin");
        const fs::path standIn = m_folder.makeFile(
            "clvra", "#!/bin/sh\n{ pwd; env | sort; } > '" + m_record.string() + "'\n");
        fs::permissions(standIn, fs::perms::owner_all);
        const fs::path pkexec = m_folder.makeFile(
            "bin/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + m_record.string() + "'\n");
        fs::permissions(pkexec, fs::perms::all);
        fs::permissions(m_folder.path() / "bin", fs::perms::all);
    }

    std::vector<std::string> recordLines() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(m_record));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempFolder m_folder;
    fs::path m_record = m_folder.path() / "record.txt";
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(AdminStarterTest, AnOrdinaryUserGoesThroughPkexecWithTheDisplaySettings) {
    const std::map<std::string, std::string> env = {
        {"PATH", (m_folder.path() / "bin").string() + ":/usr/bin:/bin"},
        {"DISPLAY", ":7"},
        {"XAUTHORITY", "/home/someone/.Xauthority"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"WAYLAND_DISPLAY", "wayland-1"},
        {"LD_PRELOAD", "/tmp/evil.so"},
    };
    ProgramRun run = runProgram("/usr/bin/setpriv",
                                {"--reuid=65534", "--regid=65534", "--clear-groups",
                                 (m_folder.path() / "clvra-admin").string()},
                                m_folder.path(), env, 60s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected = {
        fs::canonical(m_folder.path() / "clvra-admin").string(),
        "DISPLAY=:7",
        "XAUTHORITY=/home/someone/.Xauthority",
        "XDG_RUNTIME_DIR=/run/user/1000",
        "WAYLAND_DISPLAY=/run/user/1000/wayland-1",
    };
    EXPECT_EQ(recordLines(), expected);
}

TEST_F(AdminStarterTest, RootTakesBackOnlyTheDisplaySettings) {
    TempFolder home;
    const std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"}, {"HOME", home.path().string()}, {"PKEXEC_UID", "1000"}};
    ProgramRun run = runProgram(m_folder.path() / "clvra-admin",
                                {"DISPLAY=:7", "WAYLAND_DISPLAY=/run/user/1000/wayland-1",
                                 "LD_PRELOAD=/tmp/evil.so", "PATH=/tmp"},
                                "/", env, 60s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = recordLines();
    ASSERT_FALSE(lines.empty());
    // clvra writes its program log into the working folder.
    EXPECT_EQ(lines.front(), (home.path() / ".local/state/calvora").string());
    EXPECT_TRUE(contains(lines, "DISPLAY=:7"));
    EXPECT_TRUE(contains(lines, "WAYLAND_DISPLAY=/run/user/1000/wayland-1"));
    EXPECT_TRUE(contains(lines, "PATH=/usr/bin:/bin"));
    EXPECT_FALSE(contains(lines, "LD_PRELOAD=/tmp/evil.so"));
    EXPECT_NE(run.err.find("ignoring \"LD_PRELOAD=/tmp/evil.so\""), std::string::npos) << run.err;
}

struct Validation {
    const char* name;
    const char* tool;
    const char* arguments;  // before the file
    const char* file;       // relative to the prefix; empty: the prefix itself
};

void PrintTo(const Validation& value, std::ostream* out) {
    *out << value.name;
}

class DesktopFileTest : public InstallTreeTest, public ::testing::WithParamInterface<Validation> {};

TEST_P(DesktopFileTest, PassesTheDesktopsOwnValidator) {
    const Validation& check = GetParam();
    if (!haveTool(check.tool)) {
        GTEST_SKIP() << check.tool << " is not installed (see scripts/debian-packages.txt)";
    }
    const ProgramRun run = sh(std::string(check.tool) + " " + check.arguments + " " +
                              (prefix() / check.file).string() + " 2>&1");
    const std::string& output = run.out;
    EXPECT_EQ(run.exitCode, 0) << output;
    // The validators' hints are allowed; warnings and errors are not.
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopFileTest,
    ::testing::Values(Validation{"MainMenuEntry", "desktop-file-validate", "",
                                 "share/applications/org.calvora.Calvora.desktop"},
                      Validation{"WebsiteMenuEntry", "desktop-file-validate", "",
                                 "share/applications/org.calvora.Calvora.Website.desktop"},
                      Validation{"MetainfoInTree", "appstreamcli", "validate-tree --no-net", ""},
                      Validation{"PolkitAction", "xmllint", "--noout",
                                 "share/polkit-1/actions/org.calvora.Calvora.policy"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
