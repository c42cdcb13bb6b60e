/*
 * Thin Win32 wrappers for the OS platform id, the current time and date in the user's locale
 * format, and conversions between OEM, ANSI and UTF-16 text. Each returns 0 or an empty value on
 * failure, except oemToAnsi, which returns its input unchanged.
 */
#include "platform/win32/win32_system.h"

#include <windows.h>

#include <climits>

namespace calvora::platform::win32 {

std::uint32_t Win32SystemInfo::platformId() const {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!::GetVersionExA(&info)) {
        return 0;
    }
    return info.dwPlatformId;
}

std::string Win32Clock::longTime() {
    char text[128] = {};
    const int length =
        ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, sizeof(text));
    return length > 0 ? std::string(text) : std::string();
}

std::string Win32Clock::shortDate() {
    char text[128] = {};
    const int length =
        ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, sizeof(text));
    return length > 0 ? std::string(text) : std::string();
}

std::string Win32CodePages::oemToAnsi(std::string_view oem) {
    // Single-byte to single-byte: the result has the length of the input.
    std::string ansi(oem.size(), '\0');
    // OemToCharBuffA takes a DWORD length, so longer input, empty input or a failed call hands
    // back the original bytes.
    if (oem.empty() || oem.size() > UINT_MAX ||
        !::OemToCharBuffA(oem.data(), ansi.data(), static_cast<DWORD>(oem.size()))) {
        return std::string(oem);
    }
    return ansi;
}

std::u16string Win32CodePages::ansiToUtf16(std::string_view ansi) {
    if (ansi.empty() || ansi.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(ansi.size());
    // The first call only measures; the second must fill exactly that many characters, or the
    // result is empty.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length <= 0 ||
        ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length) != length) {
        return {};
    }
    // wchar_t is 16-bit on Windows, so each unit copies into char16_t unchanged.
    return std::u16string(wide.begin(), wide.end());
}

std::string Win32CodePages::utf16ToAnsi(std::u16string_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const std::wstring wide(text.begin(), text.end());
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks becomes '?' rather than a look-alike.
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                             nullptr, 0, "?", nullptr);
    std::string ansi(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // Both calls use the same flags and default character so that the measured length matches the
    // converted one.
    if (length <= 0 || ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                             ansi.data(), length, "?", nullptr) != length) {
        return {};
    }
    return ansi;
}

}  // namespace calvora::platform::win32
