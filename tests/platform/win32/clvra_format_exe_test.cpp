// clvra-format.exe as a user starts it: the answers that touch no drive, and the refusals that
// come before the format library is loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace calvora::tools {
namespace {

// The program's path as the build names it; under Wine a Unix path is reached through Z:.
std::string programPath() {
    // A build path that starts with '/' is Unix-style, so it gets the Z: prefix before every slash
    // is turned around; for example /tmp/b/clvra-format.exe becomes Z:\tmp\b\clvra-format.exe.
    std::string path = CLVRA_FORMAT_EXE;
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// exitCode starts at 0xFFFFFFFF, so a run whose pipe or process could not be created reports
// neither 0 nor any code the tests expect.
struct Outcome {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;  // stdout and stderr together
};

// Runs the program with the arguments, its input from nothing, its output collected.
Outcome run(const std::string& arguments) {
    Outcome outcome;
    // The pipe and the NUL handle are made inheritable so the child can take them as its standard
    // handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Both pipe ends come out inheritable; the call after this takes that back from the read end,
    // so the child holds only the write end. If the pipe cannot be made, the default Outcome is
    // returned.
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return outcome;
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Standard input comes from NUL, so the program finds no terminal to ask on and reads end of
    // input at once.
    HANDLE nothing = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // The path is quoted so a folder with spaces still parses as one program name; the arguments
    // follow exactly as the caller wrote them.
    std::string commandLine = "\"" + programPath() + "\" " + arguments;
    // CreateProcessA may write into the command line, hence the writable buffer from data();
    // inheriting handles TRUE is what hands over the pipe and NUL handles.
    const BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) {
        ::CloseHandle(nothing);
    }
    // The parent's copy of the write end is already closed, so ReadFile stops once the child has
    // closed its own; with this side still holding it, the loop below would never end.
    if (started) {
        char buffer[4096];
        DWORD count = 0;
        // Output is read to the end before the wait of up to 30 seconds, so a child that fills the
        // pipe is not left blocked on a write while this side waits for it to exit.
        while (::ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0) {
            outcome.output.append(buffer, count);
        }
        ::WaitForSingleObject(process.hProcess, 30000);
        ::GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(readEnd);
    return outcome;
}

// The letter is the first character of the Windows folder path, e.g. C from C:\Windows.
char systemDrive() {
    char folder[MAX_PATH] = {};
    ::GetWindowsDirectoryA(folder, MAX_PATH);
    return folder[0];
}

TEST(ClvraFormatExe, AnswersVersionHelpAndBadUsage) {
    Outcome version = run("--version");
    EXPECT_EQ(version.exitCode, 0u);
    // rfind with position 0 returns 0 only when the output starts with the program name and
    // project version.
    EXPECT_EQ(version.output.rfind("clvra-format " CALVORA_PROJECT_VERSION, 0), 0u)
        << version.output;

    Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.output.find("--allow-fixed"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("--create"), std::string::npos) << "no image files here";

    // An unknown file system name and an image file in place of a drive letter are both expected
    // to end with exit code 64.
    EXPECT_EQ(run("--fs HPFS E:").exitCode, 64u);
    Outcome image = run("--yes demo.img");
    EXPECT_EQ(image.exitCode, 64u);
    EXPECT_NE(image.output.find("drive letter"), std::string::npos) << image.output;
}

TEST(ClvraFormatExe, ListsTheSystemDrive) {
    Outcome list = run("--list");
    EXPECT_EQ(list.exitCode, 0u);
    // The system drive's line is expected as letter, colon, two spaces and "fixed", e.g. "C:
    // fixed".
    EXPECT_NE(list.output.find(std::string(1, systemDrive()) + ":  fixed"), std::string::npos)
        << list.output;
}

TEST(ClvraFormatExe, NeverFormatsTheSystemDriveNorAMissingOne) {
    const std::string system(1, systemDrive());
    // Even with both --yes and --allow-fixed given, the system drive must end with exit code 1 and
    // the refusal text.
    Outcome refused = run("--yes --allow-fixed " + system + ":");
    EXPECT_EQ(refused.exitCode, 1u);
    EXPECT_NE(refused.output.find("holds the running system and is never formatted"),
              std::string::npos)
        << refused.output;

    Outcome missing = run("--yes Q:");
    // 'Q' - 'A' is 16, so bit 16 of the drive mask is Q:; the missing-drive answer is checked only
    // where this machine has no Q:.
    if ((::GetLogicalDrives() & (1u << ('Q' - 'A'))) == 0) {
        EXPECT_EQ(missing.exitCode, 1u);
        EXPECT_NE(missing.output.find("there is no drive Q:"), std::string::npos) << missing.output;
    }

    // Without --yes and without a terminal it asks nothing and formats nothing.
    Outcome unasked = run("--allow-fixed Z:");
    // Standard input is NUL here, so the program sees no terminal and must refuse with exit code
    // 1.
    EXPECT_EQ(unasked.exitCode, 1u);
    EXPECT_NE(unasked.output.find("not asking without a terminal"), std::string::npos)
        << unasked.output;
}

}  // namespace
}  // namespace calvora::tools
