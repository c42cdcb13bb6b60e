/*
 * Copies text so that control characters show: each byte below 0x20, and 0x7F, becomes a
 * backslash, x and two lowercase hex digits. A tab (0x09) becomes \x09, and all other bytes pass
 * unchanged.
 */
#include "engine/visible_text.h"

namespace calvora::engine {

std::string visibleText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string visible;
    visible.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            visible += "\\x";
            visible.push_back(kHex[byte >> 4]);
            visible.push_back(kHex[byte & 0xF]);
        } else {
            visible.push_back(c);
        }
    }
    return visible;
}

}  // namespace calvora::engine
