#pragma once

#include <string>

#include "platform/help_library.h"

namespace calvora::platform::win32 {

// hhctrl.ocx: by name through the library search, else the file registered for the HTML Help
// class, else the one in the system folder.
class Win32HelpLibrary final : public HelpLibrary {
public:
    static constexpr const char* kLibraryName = "hhctrl.ocx";
    static constexpr const char* kRegisteredServerKey =
        "CLSID\\{adb880a6-d8ff-11cf-9377-00aa003b7a11}\\InprocServer32";

    Win32HelpLibrary() = default;
    ~Win32HelpLibrary() override;
    Win32HelpLibrary(const Win32HelpLibrary&) = delete;
    Win32HelpLibrary& operator=(const Win32HelpLibrary&) = delete;

    bool load() override;
    void unload() override;
    bool loaded() const override { return m_module != nullptr; }
    void htmlHelp(std::string_view file, unsigned command, std::uintptr_t data) override;

    // Where the library is looked for when loading it by name fails: the registered file when
    // it exists, else the system folder's copy; empty when neither exists.
    static std::string fallbackPath();

private:
    void* m_module = nullptr;     // HMODULE
    void* m_htmlHelpA = nullptr;  // HtmlHelpA
    void* m_htmlHelpW = nullptr;  // HtmlHelpW, taken but never called
    void* m_htmlHelp = nullptr;   // the generic entry: HtmlHelpA
};

}  // namespace calvora::platform::win32
