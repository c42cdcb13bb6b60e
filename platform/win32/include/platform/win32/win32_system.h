#pragma once

#include "platform/clock.h"
#include "platform/code_pages.h"
#include "platform/system_info.h"

namespace calvora::platform::win32 {

// GetVersionExA.
class Win32SystemInfo final : public SystemInfo {
public:
    std::uint32_t platformId() const override;
};

// GetTimeFormatA and GetDateFormatA in the user's locale.
class Win32Clock final : public Clock {
public:
    std::string longTime() override;
    std::string shortDate() override;
};

// The system's ANSI and OEM code pages: OemToCharBuffA, MultiByteToWideChar and
// WideCharToMultiByte with CP_ACP.
class Win32CodePages final : public CodePages {
public:
    std::string oemToAnsi(std::string_view oem) override;
    std::u16string ansiToUtf16(std::string_view ansi) override;
    std::string utf16ToAnsi(std::u16string_view text) override;
};

}  // namespace calvora::platform::win32
