// The Windows services that answer from the system itself.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/ascii_case.h"
#include "platform/fake/fake_system.h"
#include "platform/win32/file_version.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/win32_administrator_rights.h"
#include "platform/win32/win32_help_library.h"
#include "platform/win32/win32_program_location.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_special_folders.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_system_language.h"
#include "platform/win32/win32_volumes.h"

namespace calvora::platform::win32 {
namespace {

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           equalsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

TEST(Win32ProgramTest, KnowsItsFileAndItsVersionResource) {
    Win32ProgramLocation location;
    const std::string path = location.programPath();
    EXPECT_TRUE(endsWith(path, "platform_win32_tests.exe")) << path;
    const std::string folder = location.programFolder();
    ASSERT_FALSE(folder.empty());
    // The folder ends with a backslash and is the start of the program path.
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(path.rfind(folder, 0), 0u);

    // The resource is made from the project version.
    EXPECT_EQ(fileVersionText(path), CALVORA_PROJECT_VERSION);
    // A missing file and an empty path both give an empty version.
    EXPECT_EQ(fileVersionText(folder + "calvora-no-such-file.exe"), "");
    EXPECT_EQ(fileVersionText(""), "");
}

TEST(Win32ProgramTest, ASecondCopyFindsTheMainWindowByClassAndTitle) {
    // No window of the main class exists yet, so there is nothing to activate.
    EXPECT_FALSE(activateRunningInstance());

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kMainWindowClass;
    // The test registers the main window class in this process so its own windows play the running
    // copy.
    ASSERT_NE(::RegisterClassA(&windowClass), 0);
    const auto create = [](const char* title) {
        return ::CreateWindowExA(0, kMainWindowClass, title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, ::GetModuleHandleA(nullptr), nullptr);
    };
    HWND other = create("Another title");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(activateRunningInstance());  // the title must match too

    HWND main = create(kMainWindowTitle);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(activateRunningInstance());
    ::DestroyWindow(main);
    ::DestroyWindow(other);
    // With the matching window destroyed, there is nothing to activate again.
    EXPECT_FALSE(activateRunningInstance());
    ::UnregisterClassA(kMainWindowClass, ::GetModuleHandleA(nullptr));
}

TEST(Win32AdministratorRightsTest, AnswersFromTheTokenOnNtAndYesOutsideIt) {
    Win32SystemInfo system;
    // The test expects the NT platform id from the real system.
    EXPECT_EQ(system.platformId(), kPlatformWin32Nt);
    Win32AdministratorRights rights(system);
    bool answer = false;
    // In general only that the token query does not throw is checked, since the answer depends on
    // the account.
    EXPECT_NO_THROW(answer = rights.HasAdministratorRights());
    // Wine runs every program as a member of the Administrators group.
    if (::GetEnvironmentVariableA("WINEPREFIX", nullptr, 0) > 0) {
        EXPECT_TRUE(answer);
    }

    fake::FakeSystemInfo windows9x;
    windows9x.id = kPlatformWin32Windows;
    // A fake system reporting the Windows 9x platform id is answered yes.
    EXPECT_TRUE(Win32AdministratorRights(windows9x).HasAdministratorRights());
}

TEST(Win32HelpLibraryTest, LoadsOnceAndUnloadsCompletely) {
    Win32HelpLibrary help;
    EXPECT_FALSE(help.loaded());
    help.htmlHelp("missing.chm", HelpLibrary::kDisplayTopic, 0);  // not loaded: nothing happens
    if (!help.load()) {
        GTEST_SKIP() << "this system has no HTML Help library (hhctrl.ocx)";
    }
    EXPECT_TRUE(help.loaded());
    // Loading an already loaded library succeeds again.
    EXPECT_TRUE(help.load());
    help.unload();
    EXPECT_FALSE(help.loaded());
    // Found without the library search as well: the registered file or the system folder's.
    EXPECT_TRUE(endsWith(Win32HelpLibrary::fallbackPath(), "hhctrl.ocx"))
        << Win32HelpLibrary::fallbackPath();
}

TEST(Win32SystemLanguageTest, NamesLanguagesAndDecodesWithTheirCodePage) {
    Win32SystemLanguage language;
    EXPECT_NE(language.systemDefaultLangId(), 0);
    // 0x040E is expected to give a name beginning with Hungarian, and 0x0409 one containing
    // English.
    EXPECT_EQ(language.verLanguageName(0x040E).rfind("Hungarian", 0), 0u)
        << language.verLanguageName(0x040E);
    EXPECT_NE(language.localeLanguageName(0x0409).find("English"), std::string::npos);
    EXPECT_EQ(language.decodeText("\xF5\xFB", 0x040E), u"\u0151\u0171");  // Windows-1250
    EXPECT_EQ(language.decodeText("\xF5", 0x0409), u"\u00F5");            // Windows-1252
    // Empty input decodes to empty output.
    EXPECT_EQ(language.decodeText("", 0x040E), u"");
}

TEST(Win32SystemTest, ClockFoldersAndVolumesAnswer) {
    Win32Clock clock;
    EXPECT_FALSE(clock.longTime().empty());
    EXPECT_FALSE(clock.shortDate().empty());

    Win32SpecialFolders folders;
    EXPECT_EQ(folders.pathDelimiter(), '\\');
    EXPECT_FALSE(folders.folderPath(kCsidlAppData).empty());
    EXPECT_FALSE(folders.folderPath(kCsidlPersonal).empty());
    // An unknown folder id, 0x7FFF, gives an empty path.
    EXPECT_EQ(folders.folderPath(0x7FFF), "");

    Win32DriveShell shell;
    EXPECT_FALSE(shell.displayName("C:\\").empty());
    const std::string icon = shell.iconName("C:\\");
    EXPECT_FALSE(icon.empty());
    // The icon name must be all digits, so find_first_not_of finds nothing.
    EXPECT_EQ(icon.find_first_not_of("0123456789"), std::string::npos) << icon;

    Win32Volumes volumes;
    // A is bit 0, so bit 2 is C:.
    EXPECT_NE(volumes.logicalDrives() & (1u << 2), 0u);  // C:
    EXPECT_EQ(volumes.driveType("C:\\"), DriveTypeCode::Fixed);
    EXPECT_TRUE(volumes.volumeInformation(u"C:\\").has_value());
    // The test expects drive number 3 to be C:, with 0, 27 and -1 each outside the range and
    // answered -1.
    EXPECT_GT(volumes.totalBytes(3), 0);
    EXPECT_GE(volumes.freeBytes(3), 0);
    for (const int outside : {0, 27, -1}) {
        EXPECT_EQ(volumes.totalBytes(outside), -1) << outside;
    }
    // A letter with no drive behind it.
    const std::uint32_t drives = volumes.logicalDrives();
    // Letters are tried from Z: (bit 25) down to D: (bit 3), stopping at the first with no drive;
    // A: to C: are never tried.
    for (int bit = 25; bit > 2; --bit) {
        if ((drives & (1u << bit)) == 0) {
            const char16_t letter = static_cast<char16_t>(u'A' + bit);
            EXPECT_FALSE(volumes.volumeInformation(std::u16string{letter, u':', u'\\'}));
            EXPECT_FALSE(
                volumes.openExclusive(std::u16string{u'\\', u'\\', u'.', u'\\', letter, u':'}));
            break;
        }
    }
}

}  // namespace
}  // namespace calvora::platform::win32

namespace calvora::platform::win32 {
namespace {

// Sets the predecessor variable for one scope and clears it on destruction, so a failed
// expectation cannot leave it set for the next case; copying is deleted so only one object clears
// it.
class RestartVariable {
public:
    explicit RestartVariable(const std::string& value) {
        ::SetEnvironmentVariableA(Win32InstanceRestart::kPredecessorVariable, value.c_str());
    }
    ~RestartVariable() {
        ::SetEnvironmentVariableA(Win32InstanceRestart::kPredecessorVariable, nullptr);
    }
    RestartVariable(const RestartVariable&) = delete;
    RestartVariable& operator=(const RestartVariable&) = delete;
};

bool restartVariableSet() {
    // Asking for the length with no buffer gives 0 only when the variable is unset.
    return ::GetEnvironmentVariableA(Win32InstanceRestart::kPredecessorVariable, nullptr, 0) > 0;
}

TEST(Win32InstanceRestartTest, ANewCopyWaitsOnlyForTheProcessThatStartedIt) {
    using std::chrono::milliseconds;
    Win32InstanceRestart restart;
    // Started in any other way: nothing to wait for.
    EXPECT_TRUE(restart.waitForPredecessor(milliseconds(0)));

    {
        // This process does not end while it waits for itself: the wait times out.
        const RestartVariable variable(std::to_string(::GetCurrentProcessId()));
        EXPECT_FALSE(restart.waitForPredecessor(milliseconds(50)));
        EXPECT_FALSE(restartVariableSet());  // asked once, then forgotten
    }

    // CreateProcessA may write into the command line, hence a writable array.
    char command[] = "cmd.exe /c exit 0";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    // The child's process handle stays open until after the wait, so its id cannot pass to another
    // process while the wait looks for it.
    ASSERT_TRUE(::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &child));
    {
        const RestartVariable variable(std::to_string(child.dwProcessId));
        // Generous: the predecessor's end is an event, the timeout only a safety net.
        EXPECT_TRUE(restart.waitForPredecessor(milliseconds(60000)));
    }
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);

    // Empty, non-numeric, partly numeric and zero values all count as no predecessor and return at
    // once.
    for (const char* malformed : {"", "abc", "12x", "0"}) {
        const RestartVariable variable(malformed);
        EXPECT_TRUE(restart.waitForPredecessor(milliseconds(0))) << malformed;
    }
}

}  // namespace
}  // namespace calvora::platform::win32
