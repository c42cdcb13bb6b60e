/*
 * Reads the system's default language id, names a language id from the locale data and from the
 * version library, and decodes text for a language id.
 */
#pragma once

#include "platform/system_language.h"

namespace calvora::platform::win32 {

// GetSystemDefaultLangID, GetLocaleInfoA and VerLanguageNameA.
class Win32SystemLanguage final : public SystemLanguage {
public:
    std::uint16_t systemDefaultLangId() override;
    std::string localeLanguageName(std::uint16_t langId) override;
    std::string verLanguageName(std::uint16_t langId) override;
    std::u16string decodeText(std::string_view text, std::uint16_t langId) override;
};

}  // namespace calvora::platform::win32
