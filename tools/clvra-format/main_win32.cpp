// clvra-format.exe: the format engine on the drive letters of this Windows machine.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "clvra_format/format_run.h"
#include "clvra_format/letter_drives.h"
#include "platform/ascii_case.h"
#include "platform/win32/win32_format_library.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_volumes.h"

namespace {

using namespace calvora;

volatile LONG g_interrupted = 0;

// Ctrl+C, Ctrl+Break and closing the console only raise the flag and count as handled, so the run
// can stop on its own terms; any other event is passed on to the next handler.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        ::InterlockedExchange(&g_interrupted, 1);
        return TRUE;
    }
    return FALSE;
}

// The drive that holds the Windows folder; 0 when unknown.
char systemDriveLetter() {
    char folder[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryA(folder, MAX_PATH);
    // GetWindowsDirectoryA returns 0 on failure, and a path without a drive colon fails the second
    // check, so both give 0; "c:\Windows" gives 'C'.
    return length >= 2 && folder[1] == ':' ? platform::asciiUpper(folder[0]) : 0;
}

// A console, not just a character device: _isatty() also says yes for NUL.
bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::ParseResult parsed =
        tools::parseFormatOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (std::optional<int> answered = tools::answerWithoutWork(parsed, CALVORA_VERSION)) {
        return *answered;
    }
    const tools::FormatOptions& options = *parsed.options;
    // The volumes and code pages serve the list as well as the format.
    platform::win32::Win32Volumes volumes;
    platform::win32::Win32CodePages codePages;
    if (options.list) {
        return tools::listLetterDrives(volumes, codePages, stdout);
    }

    platform::win32::Win32FormatLibrary library;
    platform::win32::Win32SystemInfo system;
    platform::win32::Win32Clock clock;
    engine::FmifsBinding binding(library, system);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);

    tools::FormatRunIo io;
    io.outIsTerminal = isConsole(STD_OUTPUT_HANDLE);
    io.errIsTerminal = isConsole(STD_ERROR_HANDLE);
    // A compare-exchange of 0 with 0 reads the flag without ever changing it.
    io.interruptRequested = [] { return ::InterlockedCompareExchange(&g_interrupted, 0, 0) != 0; };
    return tools::formatLetterDrive(options, {binding, volumes, clock, codePages},
                                    systemDriveLetter(), io, [](const std::string& what) {
                                        return tools::confirmFormat(
                                            what, isConsole(STD_INPUT_HANDLE), std::cin, stderr);
                                    });
}
