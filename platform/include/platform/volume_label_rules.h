#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// What a volume label may hold on each file system: one rule for every front end that asks
// before a format and for the format library that refuses at the last moment, so the user
// hears the same answer from both, and hears it before anything is asked or written.
namespace calvora::platform {

// Why a label cannot go onto a file system.
struct VolumeLabelRuleBreak {
    enum class Kind {
        ControlCharacter,    // character: the first one below 0x20, or DEL
        ForbiddenCharacter,  // character: the first one the file system keeps out of labels
        TooLong,             // limit: the most the file system holds; length: the label's
    };
    Kind kind = Kind::ForbiddenCharacter;
    char16_t character = 0;
    std::size_t limit = 0;
    std::size_t length = 0;
};

namespace volume_label_detail {

struct Rule {
    std::u16string_view name;
    // Characters FAT directory entries cannot hold, and the ones Windows keeps out of FAT labels
    // besides; exFAT keeps out those a file name cannot hold.
    std::u16string_view forbidden;
    std::size_t longest;
};

// FAT labels are 11 bytes in the OEM code page; exFAT labels 11 UTF-16 units (Microsoft's exFAT
// file system document, "Volume Label Directory Entry"); NTFS labels 32 characters.
inline constexpr Rule kRules[] = {
    {u"FAT", u"\"*+,./:;<=>?[\\]|", 11},
    {u"FAT32", u"\"*+,./:;<=>?[\\]|", 11},
    {u"EXFAT", u"\"*/:<>?\\|", 11},
    {u"NTFS", u"", 32},
};

inline bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char16_t c) {
            return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace volume_label_detail

// Checks label against the rules of the file system named as the format library is told
// ("FAT", "FAT32", "EXFAT", "NTFS"; case ignored): control characters first, then the
// characters the file system forbids, then the length. storedLength is the label's length as
// the file system stores it, when the caller knows it (for FAT: its bytes in the OEM code
// page); without it each UTF-16 unit counts as one, as in the single-byte OEM code pages.
// Nothing is known to break the rules of a file system not named above.
inline std::optional<VolumeLabelRuleBreak> volumeLabelRuleBreak(
    std::u16string_view fileSystemName, std::u16string_view label,
    std::optional<std::size_t> storedLength = std::nullopt) {
    using Kind = VolumeLabelRuleBreak::Kind;
    const volume_label_detail::Rule* rule = nullptr;
    for (const volume_label_detail::Rule& candidate : volume_label_detail::kRules) {
        if (volume_label_detail::sameName(candidate.name, fileSystemName)) {
            rule = &candidate;
        }
    }
    if (rule == nullptr) {
        return std::nullopt;
    }
    for (char16_t c : label) {
        if (c < 0x20 || c == 0x7F) {
            return VolumeLabelRuleBreak{Kind::ControlCharacter, c, 0, 0};
        }
    }
    for (char16_t c : label) {
        if (rule->forbidden.find(c) != std::u16string_view::npos) {
            return VolumeLabelRuleBreak{Kind::ForbiddenCharacter, c, 0, 0};
        }
    }
    const std::size_t length = storedLength.value_or(label.size());
    if (length > rule->longest) {
        return VolumeLabelRuleBreak{Kind::TooLong, 0, rule->longest, length};
    }
    return std::nullopt;
}

}  // namespace calvora::platform
