/*
 * Turns an arbitrary identity string into a stable text identifier in the 8-4-4-4-12 UUID layout.
 * Two 64-bit FNV-1a hashes of the identity, the second one seeded with a separator byte first,
 * fill the two halves. The version and variant bits are then forced before the halves are printed
 * as hex.
 */
#include "storage/discovery/volume_id.h"

#include <cstdint>
#include <cstdio>

namespace calvora::storage::discovery {
namespace {

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string volumeIdOf(std::string_view identity) {
    constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    const std::uint64_t high = fnv1a(identity, kOffsetBasis);
    // The second half hashes the identity again after a separator byte, so the halves differ.
    std::uint64_t low = fnv1a(identity, fnv1a("\x1f", kOffsetBasis));
    // Bits 12 to 15 become 8, the first digit of the third group: a low half of 0x1234 prints as
    // "8234".
    std::uint64_t versioned = (high & ~0xF000ull) | 0x8000ull;    // version 8
    // The top two bits become binary 10, so the fourth group always starts with 8, 9, a or b.
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
    // Holds 36 characters (8+4+4+4+12 digits and 4 dashes) plus the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(versioned >> 32),
                  static_cast<unsigned>((versioned >> 16) & 0xFFFF),
                  static_cast<unsigned>(versioned & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

}  // namespace calvora::storage::discovery
