/*
 * Converts text between UTF-16, UTF-8 and named code pages. UTF-16 and UTF-8 are converted by
 * hand, turning unpaired surrogates and malformed byte sequences into U+FFFD. Code-page
 * conversions go through iconvConvert: convertExactly passes no replacement, while the other two
 * wrappers pass "?". When iconvConvert fails, utf8ToOem masks every non-ASCII byte and
 * convertLoosely returns its input unchanged. codePageNumber takes the first run of digits from a
 * code-page name.
 */
#include "platform/linux/text_encoding.h"

#include <cstdint>

#include "platform/linux/iconv_text.h"

namespace calvora::platform::linux_os {
namespace {

// Picks 1 to 4 bytes by range; e.g. U+00E9 (233) is below 0x800, giving 0xC0|3 = 0xC3 and then
// 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // One byte per unit is only a lower bound; non-ASCII units make the string grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = text[i];
        // A high surrogate followed by a low one forms one code point, e.g. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> convertExactly(std::string_view text, const std::string& from,
                                          const std::string& to) {
    // The optional from iconvConvert is returned as it is, with no replacement text.
    return iconvConvert(text, from, to, SourceCharacters::Utf8Sequences, std::nullopt);
}

std::string utf8ToOem(std::string_view utf8, const std::string& oemCodePage) {
    std::optional<std::string> converted =
        iconvConvert(utf8, "UTF-8", oemCodePage, SourceCharacters::Utf8Sequences, "?");
    if (converted) {
        return *converted;
    }
    // No such code page: keep what is plain ASCII.
    std::string ascii;
    for (char c : utf8) {
        ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    }
    return ascii;
}

std::string convertLoosely(std::string_view text, const std::string& from, const std::string& to) {
    std::optional<std::string> converted =
        iconvConvert(text, from, to, SourceCharacters::Utf8Sequences, "?");
    // On failure the result is still in the source encoding.
    return converted ? *converted : std::string(text);
}

// The first run of digits wins, e.g. "CP437" gives 437 and "IBM-850" gives 850; a name with no
// digits gives 0.
int codePageNumber(const std::string& iconvName) {
    int number = 0;
    for (char c : iconvName) {
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
        } else if (number != 0) {
            break;
        }
    }
    return number;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string result;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte's high bits: 0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx;
        // continuation bytes and 0xF8 and above give 0, which is invalid.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // A sequence cut short by the end of the text is invalid.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Only the lead byte is skipped, so the bytes after it are read again as the start of new
        // sequences.
        if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            result.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Values above 0xFFFF are split into a surrogate pair, e.g. 0x1F600 - 0x10000 = 0xF600
        // gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<std::size_t>(length);
    }
    return result;
}

}  // namespace calvora::platform::linux_os
