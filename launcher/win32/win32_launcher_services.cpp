/*
 * Implements the launcher's three Windows seams with ANSI calls: probing a file by its attributes,
 * opening an address through the shell, and a warning message box. The probe and the shell refuse
 * empty or NUL-holding text, while the dialog cuts its texts at the first NUL instead.
 */
#include <windows.h>
//
#include <shellapi.h>

#include <string>

#include "launcher/win32/win32_launcher_services.h"

namespace calvora::launcher::win32 {

namespace {

// A NUL would cut the text short and name something else.
bool holdsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

}  // namespace

// A path naming a folder counts as absent, as does one whose attributes cannot be read.
bool Win32FileProbe::fileExists(std::string_view path) {
    if (path.empty() || holdsNul(path)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesA(std::string(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Empty or NUL-holding addresses are dropped silently, and the shell's result is not checked.
void ShellExecuteShell::open(std::string_view address) {
    if (address.empty() || holdsNul(address)) {
        return;
    }
    ::ShellExecuteA(nullptr, "open", std::string(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MessageBoxWarningDialog::showWarning(std::string_view caption, std::string_view text) {
    const std::string captionText(caption.substr(0, caption.find('\0')));
    const std::string body(text.substr(0, text.find('\0')));
    ::MessageBoxA(nullptr, body.c_str(), captionText.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace calvora::launcher::win32
