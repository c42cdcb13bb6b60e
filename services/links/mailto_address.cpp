/*
 * Builds mailto addresses whose subject is percent-encoded byte by byte, keeping only the
 * unreserved characters of URI syntax.
 */
#include "services/links/mailto_address.h"

namespace calvora::services::links {
namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percentEncoded(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes before the low one, so the UTF-8 bytes C3 A1 of "á" become
            // "%C3%A1" and a blank becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string mailtoAddress(std::string_view mailbox, std::string_view utf8Subject) {
    return "mailto:" + std::string(mailbox) + "?subject=" + percentEncoded(utf8Subject);
}

}  // namespace calvora::services::links
