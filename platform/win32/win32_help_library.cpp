/*
 * Loads the HTML Help library, first by its bare name, then from the path registered under
 * kRegisteredServerKey, then from the system folder, and forwards htmlHelp() to its HtmlHelpA
 * entry with the desktop window as owner. load() keeps the first module it gets until unload(),
 * which frees it and clears each entry pointer. htmlHelp() does nothing while no entry is known or
 * the file name is rejected.
 */
#include "platform/win32/win32_help_library.h"

#include <windows.h>

#include "platform/win32/file_attributes.h"
#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

using HtmlHelpEntry = HWND(WINAPI*)(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);

// Environment variables expand into at most this many characters.
constexpr DWORD kExpandedSize = 4096;

std::string registeredServer() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, Win32HelpLibrary::kRegisteredServerKey, 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return {};
    }
    char value[MAX_PATH + 1] = {};
    // One byte is held back and the array starts zeroed, so a registry string stored without its
    // terminator still ends in a zero.
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    const bool read = ::RegQueryValueExA(key, nullptr, nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    ::RegCloseKey(key);
    if (!read) {
        return {};
    }
    char expanded[kExpandedSize] = {};
    // The returned length counts the terminator; a larger value is the size that would have been
    // needed, so the text didn't fit and nothing is returned.
    const DWORD length = ::ExpandEnvironmentStringsA(value, expanded, kExpandedSize);
    return length > 0 && length <= kExpandedSize ? std::string(expanded) : std::string();
}

}  // namespace

Win32HelpLibrary::~Win32HelpLibrary() {
    unload();
}

std::string Win32HelpLibrary::fallbackPath() {
    const std::string registered = registeredServer();
    if (!registered.empty() && isFile(registered)) {
        return registered;
    }
    char folder[MAX_PATH + 1] = {};
    // A result above MAX_PATH is the size a larger buffer would need, so the system folder is
    // given up.
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    const std::string system = std::string(folder) + "\\" + kLibraryName;
    return isFile(system) ? system : std::string();
}

bool Win32HelpLibrary::load() {
    if (m_module != nullptr) {
        return true;
    }
    HMODULE module = ::LoadLibraryA(kLibraryName);
    if (module == nullptr) {
        const std::string path = fallbackPath();
        // A failed load by bare name falls back to a full path, and an empty path leaves module
        // null.
        module = path.empty() ? nullptr : ::LoadLibraryA(path.c_str());
    }
    if (module == nullptr) {
        return false;
    }
    m_module = module;
    m_htmlHelpA = reinterpret_cast<void*>(::GetProcAddress(module, "HtmlHelpA"));
    m_htmlHelpW = reinterpret_cast<void*>(::GetProcAddress(module, "HtmlHelpW"));
    m_htmlHelp = m_htmlHelpA;
    return true;
}

void Win32HelpLibrary::unload() {
    if (m_module != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(m_module));
    }
    m_module = nullptr;
    m_htmlHelpA = nullptr;
    m_htmlHelpW = nullptr;
    m_htmlHelp = nullptr;
}

void Win32HelpLibrary::htmlHelp(std::string_view file, unsigned command, std::uintptr_t data) {
    const auto name = terminated(file);
    if (m_htmlHelp == nullptr || !name) {
        return;
    }
    const auto entry = reinterpret_cast<HtmlHelpEntry>(reinterpret_cast<void (*)()>(m_htmlHelp));
    entry(::GetDesktopWindow(), name->c_str(), command, data);
}

}  // namespace calvora::platform::win32
