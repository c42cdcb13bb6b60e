/*
 * Answers language questions by Windows LANGID: the system default language, the locale's and the
 * version resource's language names, and decoding of bytes in a language's own ANSI code page.
 * Locale lookups build an LCID from the LANGID with default sorting.
 */
#include "platform/win32/win32_system_language.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

namespace calvora::platform::win32 {

namespace {

// VerLanguageNameA is given a buffer of 100 characters.
constexpr DWORD kLanguageNameSize = 100;

LCID localeOf(std::uint16_t langId) {
    return MAKELCID(langId, SORT_DEFAULT);
}

// Gives an empty string when GetLocaleInfoA fails, for example for an unknown language id.
std::string localeInfo(std::uint16_t langId, LCTYPE type) {
    char text[256] = {};
    return ::GetLocaleInfoA(localeOf(langId), type, text, sizeof(text)) > 0 ? std::string(text)
                                                                            : std::string();
}

}  // namespace

std::uint16_t Win32SystemLanguage::systemDefaultLangId() {
    return ::GetSystemDefaultLangID();
}

std::string Win32SystemLanguage::localeLanguageName(std::uint16_t langId) {
    return localeInfo(langId, LOCALE_SLANGUAGE);
}

std::string Win32SystemLanguage::verLanguageName(std::uint16_t langId) {
    char text[kLanguageNameSize] = {};
    const DWORD length = ::VerLanguageNameA(langId, text, kLanguageNameSize);
    return length > 0 ? std::string(text) : std::string();
}

std::u16string Win32SystemLanguage::decodeText(std::string_view text, std::uint16_t langId) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const std::string page = localeInfo(langId, LOCALE_IDEFAULTANSICODEPAGE);
    // The code page arrives as decimal text, such as "1250" becoming 1250. strtoul gives 0 for
    // empty or non-numeric text, which is caught below.
    UINT codePage = static_cast<UINT>(std::strtoul(page.c_str(), nullptr, 10));
    if (codePage == 0) {
        codePage = CP_ACP;  // a language without an ANSI code page of its own
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        // Text the code page cannot decode becomes one '?' per input byte, so the length is kept.
        return std::u16string(text.size(), u'?');
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace calvora::platform::win32
