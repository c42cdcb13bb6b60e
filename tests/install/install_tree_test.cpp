// The installed tree: the product folder with links in bin, the programs used from there as
// the menu and a terminal start them, and the desktop files checked by the desktop's own tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

#include "program_runner.h"
#include "temp_folder.h"
#include "test_shell.h"

namespace {

namespace fs = std::filesystem;
using calvora::launcher::testing::environmentWithout;
using calvora::launcher::testing::ProgramRun;
using calvora::launcher::testing::readFile;
using calvora::launcher::testing::runProgram;
using calvora::launcher::testing::TempFolder;
using namespace std::chrono_literals;

// Runs a command through /bin/sh in the temporary directory, with an environment from
// environmentWithout that removes nothing, allowing up to 300 s; callers read its out, err and
// exitCode.
ProgramRun sh(const std::string& command) {
    return runProgram("/bin/sh", {"-c", command}, fs::temp_directory_path(), environmentWithout({}),
                      300s);
}

using calvora::testing::haveTool;

// The value of a key in a desktop entry, empty when missing.
std::string desktopValue(const fs::path& file, const std::string& key) {
    // Returns the text after the first line that starts with the key followed by '=', so a plain
    // key such as Name never matches a localized line like Name[hu]=; the group a line belongs to
    // is not considered.
    std::istringstream lines(readFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// Returns the text of the first annotate element with this key, up to the next '<', or an empty
// string when there is none.
std::string annotation(const std::string& policy, const std::string& key) {
    std::smatch match;
    const std::regex pattern("<annotate key=\"" + key + "\">([^<]*)</annotate>");
    return std::regex_search(policy, match, pattern) ? match[1].str() : "";
}

// Installs the build once per suite into a fresh temporary prefix; every test, including the
// parameterized suites derived from this class, then reads that one installed tree.
class InstallTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = std::make_unique<TempFolder>();
        // The cmake install runs with the temporary folder as working directory, and its combined
        // output is kept so that a failing test can show why the install failed.
        ProgramRun install = runProgram(
            CALVORA_CMAKE, {"--install", CALVORA_BUILD_DIR, "--prefix", prefix().string()},
            s_prefix->path(), environmentWithout({}), 300s);
        s_installLog = install.out + install.err;
        s_installed = install.exitCode == 0;
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    // Each test stops at once and shows the install log when the suite's install failed, rather
    // than reporting every file as missing.
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog; }

    // Files go under <temp>/usr, leaving the temporary folder itself free for the moved tree built
    // in one test and for the check that nothing lands beside usr.
    static fs::path prefix() { return s_prefix->path() / "usr"; }
    static fs::path product() { return prefix() / "lib/Calvora"; }

    // Static, so the one install is shared by all tests; resetting it in TearDownTestSuite removes
    // the whole tree.
    static inline std::unique_ptr<TempFolder> s_prefix;
    static inline std::string s_installLog;
    static inline bool s_installed = false;
};

TEST_F(InstallTreeTest, ProductFolderHoldsTheProgramsAndTheirFiles) {
    std::vector<std::string> files = {
        "lib/Calvora/clvra-format",
        "lib/Calvora/web/weblaunch",
        "lib/Calvora/languages/magyar.lng",
        "share/applications/org.calvora.Calvora.desktop",
        "share/applications/org.calvora.Calvora.Website.desktop",
        "share/polkit-1/actions/org.calvora.Calvora.policy",
        "share/metainfo/org.calvora.Calvora.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.calvora.Calvora.svg",
        "share/man/man1/clvra-format.1.gz",
        "share/doc/calvora/copyright",
        "share/doc/calvora/changelog.gz",
    };
    // The main program, its manual page and the disk service are expected only when the build
    // produced them.
    if (CALVORA_HAS_CLVRA) {
        files.push_back("lib/Calvora/clvra");
        files.push_back("share/man/man1/clvra.1.gz");
    }
    if (CALVORA_HAS_DISK_SERVICE) {
        files.push_back("lib/Calvora/clvra-disk-service");
    }
    // The bitmap icons in each size are required only when rsvg-convert is available on this
    // machine.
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
    // Besides existing, both programs must be executable by this user; weblaunch lies one folder
    // deeper, under web.
    for (const char* program : {"clvra-format", "weblaunch"}) {
        const fs::path path =
            program == std::string("weblaunch") ? product() / "web" / program : product() / program;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << program << " is not executable";
    }
}

// The help files lie once, where the Help button looks: beside the program.
TEST_F(InstallTreeTest, HelpFilesAreOnlyInTheProductFolder) {
    EXPECT_FALSE(fs::exists(s_prefix->path() / "usr/help"));
    EXPECT_FALSE(fs::exists(prefix() / "help"));
    // The CHM files are looked for only when the build made the English one; then both languages
    // must sit under the product folder.
    if (fs::exists(fs::path(CALVORA_BUILD_DIR) / "help/clvra-e.chm")) {
        EXPECT_TRUE(fs::is_regular_file(product() / "help/clvra-e.chm"));
        EXPECT_TRUE(fs::is_regular_file(product() / "help/clvra-h.chm"));
    }
}

// Debian's form: gzip -9 without name or time stamp, so the bytes follow from the source.
TEST_F(InstallTreeTest, ManualPagesAndChangelogAreCompressedWithoutNameOrTime) {
    // In the gzip header bytes 0 and 1 are the magic number, bit 0x08 of byte 3 marks a stored
    // file name, bytes 4 to 7 hold the modification time, which must be zero, and byte 8 value 2
    // means maximum compression.
    for (const char* file :
         {"share/man/man1/clvra-format.1.gz", "share/doc/calvora/changelog.gz"}) {
        std::ifstream in(prefix() / file, std::ios::binary);
        std::string head(10, '\0');
        in.read(head.data(), 10);
        ASSERT_EQ(in.gcount(), 10) << file;
        EXPECT_EQ(head.substr(0, 2), "\x1f\x8b") << file;
        EXPECT_EQ(head[3] & 0x08, 0) << file << " carries a file name";  // FNAME
        EXPECT_EQ(head.substr(4, 4), std::string(4, '\0')) << file << " carries a time";
        EXPECT_EQ(static_cast<unsigned char>(head[8]), 2) << file << " is not -9";  // XFL
    }
    // The decompressed changelog must open with the Debian-style header line naming the built
    // version.
    const std::string changelog =
        sh("zcat " + (prefix() / "share/doc/calvora/changelog.gz").string()).out;
    EXPECT_TRUE(changelog.starts_with("calvora (" CALVORA_VERSION ") ")) << changelog;
}

TEST_F(InstallTreeTest, BinHoldsRelativeLinksIntoTheProductFolder) {
    std::vector<std::string> programs = {"clvra-format"};
    if (CALVORA_HAS_CLVRA) {
        programs.push_back("clvra");
    }
    for (const std::string& program : programs) {
        const fs::path link = prefix() / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link)) << program;
        // The link text must be relative and still resolve to the same file as the program in the
        // product folder.
        EXPECT_TRUE(fs::read_symlink(link).is_relative()) << program;
        EXPECT_EQ(fs::canonical(link), fs::canonical(product() / program)) << program;
    }
    // A moved tree still works.
    const fs::path moved = s_prefix->path() / "moved";
    // Copying only the link text into another bin, with a lib beside it pointing at the installed
    // lib, shows that the link resolves through its own folder and not through a fixed path.
    fs::create_directories(moved / "bin");
    fs::create_symlink(fs::read_symlink(prefix() / "bin/clvra-format"), moved / "bin/x");
    fs::create_directory_symlink(prefix() / "lib", moved / "lib");
    EXPECT_EQ(fs::canonical(moved / "bin/x"), fs::canonical(product() / "clvra-format"));
}

TEST_F(InstallTreeTest, InstalledClvraFormatFormatsAnImageThroughItsLink) {
    // Without mkfs.fat and blkid on this machine the test is skipped rather than failed.
    if (!haveTool("mkfs.fat") || !haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    TempFolder work;
    const fs::path program = prefix() / "bin/clvra-format";
    const auto env = environmentWithout({});
    // The version query must succeed through the bin link and begin with the program's name.
    ProgramRun version = runProgram(program, {"--version"}, work.path(), env, 60s);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("clvra-format ")) << version.out;

    // Formats a new 64 MB image file in the work folder without asking; blkid -p then probes the
    // image directly and must read back the label given here.
    ProgramRun format =
        runProgram(program, {"--create", "64M", "--label", "INSTALLED", "--yes", "stick.img"},
                   work.path(), env, 120s);
    ASSERT_EQ(format.exitCode, 0) << format.out << format.err;
    EXPECT_EQ(sh("blkid -p -s LABEL -o value " + (work.path() / "stick.img").string()).out,
              "INSTALLED\n");
}

// One way of starting the website launcher, and whether that start should open the home page.
struct LauncherCase {
    const char* name;
    bool fromMenuEntryFolder;  // else from the prefix, as a terminal might
    bool opensHomePage;
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const LauncherCase& value, std::ostream* out) {
    *out << value.name;
}

class InstalledWeblaunchTest : public InstallTreeTest,
                               public ::testing::WithParamInterface<LauncherCase> {};

// The launcher checks for the main program from its start folder: the menu entry's Path must
// lie so that "../..//Calvora/clvra" is the installed clvra.
TEST_P(InstalledWeblaunchTest, FindsTheMainProgramOnlyFromItsMenuEntryFolder) {
    const fs::path entry = prefix() / "share/applications/org.calvora.Calvora.Website.desktop";
    // Exec and Path come from the installed website entry, and Exec must resolve to the installed
    // weblaunch.
    const fs::path program = desktopValue(entry, "Exec");
    const fs::path folder = desktopValue(entry, "Path");
    ASSERT_EQ(fs::canonical(program), fs::canonical(product() / "web/weblaunch"));
    // When this build made no clvra, a shell script is written where the launcher looks for it, so
    // its check for the main program can succeed.
    if (!CALVORA_HAS_CLVRA && !fs::exists(product() / "clvra")) {
        std::ofstream(product() / "clvra") << "#!/bin/sh\n";  // where the build will put it
    }

    TempFolder tools;
    const fs::path record = tools.path() / "opened.txt";
    // An xdg-open in the tools folder that only writes its arguments into the record file and
    // opens nothing.
    const fs::path xdgOpen =
        // Written aside and moved, so that the record never shows up half written.
        tools.makeFile("xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + record.string() +
                                       ".part' && mv '" + record.string() + ".part' '" +
                                       record.string() + "'\n");
    // owner_all makes the script executable, so the PATH lookup can run it.
    fs::permissions(xdgOpen, fs::perms::owner_all);
    // No display: a warning goes to standard error rather than waiting for an answer.
    auto env = environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PATH"});
    // The tools folder comes first on PATH, so the launcher finds this xdg-open before any system
    // one.
    env["PATH"] = tools.path().string() + ":/usr/bin:/bin";
    env["QT_QPA_PLATFORM"] = "xcb";

    // The menu case starts in the entry's Path folder, the other in the prefix, where the relative
    // look for the main program finds nothing.
    ProgramRun run =
        runProgram(program, {}, GetParam().fromMenuEntryFolder ? folder : prefix(), env, 60s);
    EXPECT_EQ(run.exitCode, 0);
    if (GetParam().opensHomePage) {
        // Polls for up to 500 × 20 ms = 10 s, because the record may only appear after the
        // launcher has already exited.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(readFile(record), "http://www.calvora.example/home-e.html") << run.err;
    } else {
        // Started from the wrong folder the launcher must still exit with 0, yet report the broken
        // installation on standard error and open nothing.
        EXPECT_NE(run.err.find("The installation of this Calvora is detective!"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(record));
    }
}

// The lambda names each instance after its case, so a failure reads as the Prefix or
// MenuEntryFolder variant.
INSTANTIATE_TEST_SUITE_P(Folders, InstalledWeblaunchTest,
                         ::testing::Values(LauncherCase{"MenuEntryFolder", true, true},
                                           LauncherCase{"Prefix", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One <action> of the policy, empty when it is not there.
std::string actionBlock(const std::string& policy, const std::string& id) {
    // A missing start makes the search for the end begin at npos and give npos too, so both misses
    // fall to the empty result; the block stops before the closing tag.
    const std::size_t start = policy.find("<action id=\"" + id + "\">");
    const std::size_t end = policy.find("</action>", start);
    return start == std::string::npos || end == std::string::npos
               ? ""
               : policy.substr(start, end - start);
}

TEST_F(InstallTreeTest, MenuEntryStartsTheWindowAsTheUser) {
    const fs::path entry = prefix() / "share/applications/org.calvora.Calvora.desktop";
    // The menu runs the bin link rather than the product folder's file; where clvra is built, that
    // link must resolve to it.
    const fs::path menuProgram = desktopValue(entry, "Exec");
    EXPECT_EQ(menuProgram, prefix() / "bin/clvra");
    if (CALVORA_HAS_CLVRA) {
        EXPECT_EQ(fs::canonical(menuProgram), fs::canonical(product() / "clvra"));
    }
    // Nothing of the old start with rights is left.
    EXPECT_FALSE(fs::exists(prefix() / "bin/clvra-admin"));
    EXPECT_FALSE(fs::exists(product() / "clvra-admin"));
    // No pkexec anywhere in the entry, so the window starts with the user's own rights.
    EXPECT_EQ(readFile(entry).find("pkexec"), std::string::npos);
    // The launcher knows the window as its own: the X window class (the program's name) here,
    // the desktop file's name under Wayland (the program sets it).
    EXPECT_EQ(desktopValue(entry, "StartupWMClass"), "clvra");
}

// A Hungarian desktop's menu shows both entries in Hungarian.
TEST_F(InstallTreeTest, MenuEntriesSpeakHungarianToo) {
    // The main entry is checked for its Hungarian generic name and the website entry for its
    // Hungarian name; both need a Hungarian comment as well.
    const std::pair<const char*, const char*> entries[] = {
        {"org.calvora.Calvora.desktop", "GenericName[hu]"},
        {"org.calvora.Calvora.Website.desktop", "Name[hu]"},
    };
    for (const auto& [file, name] : entries) {
        const fs::path entry = prefix() / "share/applications" / file;
        EXPECT_NE(desktopValue(entry, name), "") << file;
        EXPECT_NE(desktopValue(entry, "Comment[hu]"), "") << file;
    }
}

TEST_F(InstallTreeTest, PolkitLetsPkexecStartOnlyTheInstalledDiskService) {
    const std::string policy =
        readFile(prefix() / "share/polkit-1/actions/org.calvora.Calvora.policy");
    ASSERT_FALSE(policy.empty());
    // An '@' anywhere means an unsubstituted placeholder, and no action with the id
    // org.calvora.Calvora.run may be present.
    EXPECT_EQ(policy.find("@"), std::string::npos) << "a placeholder is left";
    EXPECT_EQ(policy.find("org.calvora.Calvora.run"), std::string::npos);

    const std::string format = actionBlock(policy, "org.calvora.Calvora.format");
    ASSERT_FALSE(format.empty());
    const fs::path service = annotation(format, "org.freedesktop.policykit.exec.path");
    // pkexec compares the program's resolved path with exactly this text.
    EXPECT_EQ(service, product() / "clvra-disk-service");
    // The parent must equal its own canonical form, so no symbolic link lies on the path pkexec
    // has to match.
    EXPECT_EQ(service.parent_path(), fs::canonical(product()));
    EXPECT_EQ(annotation(format, "org.freedesktop.policykit.exec.allow_gui"), "");
    // Formatting needs an administrator in every session; an active session may keep that
    // authorization for a while, the others must authorize each time.
    EXPECT_NE(format.find("<allow_any>auth_admin</allow_any>"), std::string::npos);
    EXPECT_NE(format.find("<allow_inactive>auth_admin</allow_inactive>"), std::string::npos);
    EXPECT_NE(format.find("<allow_active>auth_admin_keep</allow_active>"), std::string::npos);

    // A fixed disk: an administrator's password each time, and nothing pkexec may start.
    const std::string fixed = actionBlock(policy, "org.calvora.Calvora.format-fixed");
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(annotation(fixed, "org.freedesktop.policykit.exec.path"), "");
    EXPECT_EQ(fixed.find("_keep"), std::string::npos);
    for (const char* setting : {"allow_any", "allow_inactive", "allow_active"}) {
        const std::string element = std::string("<") + setting + ">auth_admin</" + setting + ">";
        EXPECT_NE(fixed.find(element), std::string::npos) << setting;
    }
    // Both actions need a default message plus a Hungarian message and description.
    for (const std::string& action : {format, fixed}) {
        EXPECT_NE(action.find("<message>"), std::string::npos) << action;
        EXPECT_NE(action.find("<message xml:lang=\"hu\">"), std::string::npos) << action;
        EXPECT_NE(action.find("<description xml:lang=\"hu\">"), std::string::npos) << action;
    }
}

TEST_F(InstallTreeTest, OnlyRootMayChangeTheDiskService) {
    if (!CALVORA_HAS_DISK_SERVICE) {
        GTEST_SKIP() << "this build has no clvra-disk-service";
    }
    // Ownership by root can only be expected when the install itself ran as root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "an install by an ordinary user belongs to that user";
    }
    for (const fs::path& path : {product(), product() / "clvra-disk-service"}) {
        struct stat info {};
        // lstat checks each entry itself rather than what a link would lead to: each must belong
        // to root and be writable neither by its group nor by others.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, 0u) << path;
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << path;
    }
    EXPECT_EQ(access((product() / "clvra-disk-service").c_str(), X_OK), 0);
    // pkexec starts it by its full path; no link leads a user to it.
    EXPECT_FALSE(fs::exists(prefix() / "bin/clvra-disk-service"));
}

// One validator run: the tool, its arguments and the installed file it checks.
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
    // Standard error is merged into standard output so the searches below also see what the tool
    // writes there; an empty file name leaves the path as the prefix itself.
    const ProgramRun run = sh(std::string(check.tool) + " " + check.arguments + " " +
                              (prefix() / check.file).string() + " 2>&1");
    const std::string& output = run.out;
    EXPECT_EQ(run.exitCode, 0) << output;
    // The validators' hints are allowed; warnings and errors are not.
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
}

// appstreamcli checks the whole installed prefix with network lookups off, while xmllint only
// checks that the policy parses as XML.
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
