/*
 * Opens targets through the shell's "open" verb, asks the shell for a drive's display name and
 * small system icon index, and restarts the program. On a restart, the running instance puts its
 * process id in an environment variable just long enough for the launched child to inherit it. The
 * child reads and clears that variable, then waits for its predecessor to end.
 */
#include "platform/win32/win32_shell.h"

#include <windows.h>
//
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_program_location.h"

namespace calvora::platform::win32 {

bool shellExecuteOpen(std::uintptr_t ownerWindow, std::string_view target) {
    const auto text = terminated(target);
    if (!text || text->empty()) {
        return false;
    }
    const HINSTANCE result = ::ShellExecuteA(reinterpret_cast<HWND>(ownerWindow), "open",
                                             text->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteA returns a value above 32 on success; 32 or less is an error code.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool Win32ShellOpen::open(std::string_view target) {
    return shellExecuteOpen(m_owner, target);
}

std::u16string Win32DriveShell::displayName(std::string_view root) {
    const auto text = terminated(root);
    SHFILEINFOA info{};
    if (!text || !::SHGetFileInfoA(text->c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME)) {
        return {};
    }
    wchar_t wide[MAX_PATH + 1] = {};
    // The display name arrives in the ANSI code page and is widened before fromWide converts it.
    if (::MultiByteToWideChar(CP_ACP, 0, info.szDisplayName, -1, wide, MAX_PATH + 1) <= 0) {
        return {};
    }
    return fromWide(wide);
}

std::string Win32DriveShell::iconName(std::string_view root) {
    const auto text = terminated(root);
    SHFILEINFOA info{};
    if (!text || !::SHGetFileInfoA(text->c_str(), 0, &info, sizeof(info),
                                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
        return {};
    }
    return std::to_string(info.iIcon);
}

bool Win32InstanceRestart::startNewInstance() {
    const std::string program = Win32ProgramLocation().programPath();
    const std::string self = std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA(kPredecessorVariable, self.c_str());
    const bool started = shellExecuteOpen(m_owner, program);
    ::SetEnvironmentVariableA(kPredecessorVariable, nullptr);
    return started;
}

bool Win32InstanceRestart::waitForPredecessor(std::chrono::milliseconds timeout) {
    char value[32] = {};
    const DWORD length = ::GetEnvironmentVariableA(kPredecessorVariable, value, sizeof(value));
    ::SetEnvironmentVariableA(kPredecessorVariable, nullptr);
    // A length of 0 means the variable is absent; a length at least the buffer size means the
    // buffer was too small. In both cases there is no predecessor to wait for.
    if (length == 0 || length >= sizeof(value)) {
        return true;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(value, &end, 10);
    // The whole value must be decimal digits: "1234" is accepted, while "12x" or "0" skip the
    // wait.
    if (end == value || *end != '\0' || id == 0) {
        return true;
    }
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return true;  // already gone
    }
    const DWORD waited =
        ::WaitForSingleObject(process, static_cast<DWORD>(std::max<long long>(0, timeout.count())));
    ::CloseHandle(process);
    // True only when the process ended within the timeout; a timeout or a failed wait gives false.
    return waited == WAIT_OBJECT_0;
}

}  // namespace calvora::platform::win32
