// The launcher's Windows seams on a real folder tree, and the built weblaunch.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "launcher/fake/fake_launcher_services.h"
#include "launcher/weblaunch.h"
#include "launcher/win32/win32_launcher_services.h"

namespace calvora::launcher::testing {
namespace {

namespace fs = std::filesystem;

// How <root>\Calvora\clvra.exe appears: under that name, under its upper-case spelling, not at
// all, or as a folder of that name.
enum class Layout { Installed, InstalledInOtherCase, NotInstalled, FolderNamedClvra };

// name becomes the instance's test name suffix; installed is the outcome the case expects.
struct ProbeCase {
    const char* name;
    Layout layout;
    const char* currentFolder;  // relative to the temporary root
    bool installed;
};

// <root>\Calvora\clvra.exe is the main program; a shortcut starts the launcher in
// <root>\Web\Launcher.
class Win32LauncherTest : public ::testing::TestWithParam<ProbeCase> {
protected:
    // A random number in the root's name keeps runs from sharing a tree; savedFolder records the
    // current folder before the test moves into the tree.
    Win32LauncherTest()
        : root(fs::temp_directory_path() /
               ("calvora-launcher-" + std::to_string(std::random_device()()))),
          savedFolder(fs::current_path()) {
        fs::create_directories(root / "Web" / "Launcher");
        fs::create_directories(root / "Calvora");
    }
    // The current folder goes back first, since Windows will not remove a folder that is a
    // process's current folder; the error_code keeps both calls from throwing here.
    ~Win32LauncherTest() override {
        std::error_code ignored;
        fs::current_path(savedFolder, ignored);
        fs::remove_all(root, ignored);
    }

    const fs::path root;
    const fs::path savedFolder;
};

TEST_P(Win32LauncherTest, OpensTheHomePageOnlyWhenTheProgramIsWhereItBelongs) {
    const ProbeCase& c = GetParam();
    switch (c.layout) {
        case Layout::Installed:
            std::ofstream(root / "Calvora" / "clvra.exe") << "MZ";
            break;
        case Layout::InstalledInOtherCase:
            std::ofstream(root / "Calvora" / "CLVRA.EXE") << "MZ";
            break;
        case Layout::NotInstalled:
            break;
        case Layout::FolderNamedClvra:
            // A folder carrying the program's name must not count as the program.
            fs::create_directories(root / "Calvora" / "clvra.exe");
            break;
    }
    // runWebLaunch gets the same path in every case, so only this folder and the layout decide the
    // outcome; "StartedElsewhere" starts from root with the program present and still expects no
    // home page.
    fs::current_path(root / c.currentFolder);

    win32::Win32FileProbe files;
    fake::FakeShell shell;
    fake::FakeWarningDialog dialog;
    // Both outcomes return 0, so the result is read from what the fake shell opened and what the
    // fake dialog showed.
    EXPECT_EQ(runWebLaunch(kWindowsInstallationTestPath, files, shell, dialog), 0);
    if (c.installed) {
        EXPECT_EQ(shell.openedAddresses, std::vector<std::string>{std::string(kHomePage)});
        EXPECT_TRUE(dialog.shown.empty());
    } else {
        EXPECT_TRUE(shell.openedAddresses.empty());
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].text, kWarningText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Win32LauncherTest,
    ::testing::Values(ProbeCase{"Installed", Layout::Installed, "Web\\Launcher", true},
                      ProbeCase{"OtherLetterCase", Layout::InstalledInOtherCase, "Web\\Launcher",
                                true},
                      ProbeCase{"NotInstalled", Layout::NotInstalled, "Web\\Launcher", false},
                      ProbeCase{"FolderInstead", Layout::FolderNamedClvra, "Web\\Launcher", false},
                      // Only the current folder counts.
                      ProbeCase{"StartedElsewhere", Layout::Installed, ".", false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST(Win32FileProbeTest, RejectsWhatNamesNoFile) {
    win32::Win32FileProbe files;
    EXPECT_FALSE(files.fileExists(""));
    // The 25 bytes are the path, a null, 'x' and the literal's closing null; a name with a null
    // inside must be refused, not cut short at the null.
    EXPECT_FALSE(files.fileExists(std::string_view("C:\\windows\\notepad.exe\0x", 25)));
    EXPECT_FALSE(files.fileExists("C:\\windows"));
}

// Only one language and code page table is asked, so strings stored under another pair come back
// empty and fail the checks rather than crashing.
std::string versionString(const std::vector<char>& block, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!::VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return {};
    }
    return std::string(value);
}

// Built beside this test: a window program with the version resource Explorer shows.
TEST(WebLaunchProgramTest, IsAWindowProgramWithItsVersionResource) {
    // The program is looked for beside this test's own executable.
    char self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const std::string program = (fs::path(self).parent_path() / WEBLAUNCH_PROGRAM).string();

    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(program.c_str(), &ignored);
    ASSERT_GT(size, 0u) << program;
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
    EXPECT_EQ(versionString(block, "FileDescription"), kFileDescription);
    EXPECT_EQ(versionString(block, "FileVersion"), kFileVersion);

    // DONT_RESOLVE_DLL_REFERENCES maps the image without loading its imports or running its entry,
    // which is enough to read its headers; e_lfanew leads from the DOS header to the NT headers
    // that hold Subsystem.
    const HMODULE image = ::LoadLibraryExA(program.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    ::FreeLibrary(image);
}

}  // namespace
}  // namespace calvora::launcher::testing
