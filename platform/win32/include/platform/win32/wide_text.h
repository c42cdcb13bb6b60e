#pragma once

#include <optional>
#include <string>
#include <string_view>

// wchar_t is UTF-16 on Windows, so the seams' char16_t text passes to the *W calls as it is.
namespace calvora::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring toWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string fromWide(const wchar_t* text) {
    const std::wstring_view view{text};
    return std::u16string(view.begin(), view.end());
}

// A text for a call that takes a zero-terminated string; empty when the text holds a NUL,
// which would cut it short and name something else.
inline std::optional<std::string> terminated(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string{text};
}

inline std::optional<std::wstring> terminatedWide(std::u16string_view text) {
    if (text.find(u'\0') != std::u16string_view::npos) {
        return std::nullopt;
    }
    return toWide(text);
}

}  // namespace calvora::platform::win32
