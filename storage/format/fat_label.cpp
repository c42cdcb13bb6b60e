/*
 * Rewrites the label mkfs.fat put on a fresh FAT volume with the OEM-code-page bytes.
 * writeFatLabel reads the boot sector, findLabelPlaces derives the boot-sector label fields and
 * the root folder from it, and findLabelEntry locates the root folder's label entry. Every place
 * must still hold the padded standIn text before any is overwritten. fatLabelStandIn builds that
 * text by turning each byte above 0x7F into '_'.
 */
#include "storage/format/fat_label.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace calvora::storage::format {
namespace {

constexpr std::size_t kLabelBytes = 11;
constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kVolumeLabelAttribute = 0x08;

// Cuts the label to 11 bytes and pads it with spaces to the fixed width of every label field, so
// "DATA" becomes "DATA" plus seven spaces.
std::string padded(std::string_view label) {
    std::string field(label.substr(0, kLabelBytes));
    field.resize(kLabelBytes, ' ');
    return field;
}

std::uint32_t le16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | (le16(p + 2) << 16);
}

// A short read counts as failure.
bool readAt(int fd, std::uint64_t offset, void* buffer, std::size_t length) {
    return ::pread(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// Where mkfs.fat put the label fields, read from the boot sector it wrote.
struct LabelPlaces {
    std::vector<std::uint64_t> bootFields;  // offsets of the 11-byte label in boot sectors
    std::uint64_t rootFolder = 0;
    std::uint64_t rootFolderBytes = 0;
};

bool isPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The BPB values are sanity-checked before any offset is derived from them. A nonzero 16-bit FAT
// size means FAT12/16, with the label at byte 43 and a fixed root folder after the FATs. With 1
// reserved sector, 2 FATs of 200 sectors and 512-byte sectors, the root folder starts at
// (1+400)*512 = 205312.
std::optional<LabelPlaces> findLabelPlaces(const std::array<std::uint8_t, 512>& boot) {
    const std::uint32_t bytesPerSector = le16(&boot[11]);
    const std::uint32_t sectorsPerCluster = boot[13];
    const std::uint32_t reserved = le16(&boot[14]);
    const std::uint32_t fats = boot[16];
    const std::uint32_t rootEntries = le16(&boot[17]);
    const std::uint32_t fatSectors16 = le16(&boot[22]);
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !isPowerOfTwo(bytesPerSector) ||
        !isPowerOfTwo(sectorsPerCluster) || fats == 0 || fats > 4 || reserved == 0) {
        return std::nullopt;
    }
    LabelPlaces places;
    if (fatSectors16 != 0) {
        places.bootFields.push_back(43);
        places.rootFolder =
            static_cast<std::uint64_t>(reserved + fats * fatSectors16) * bytesPerSector;
        places.rootFolderBytes = static_cast<std::uint64_t>(rootEntries) * kEntryBytes;
        return places;
    }
    // Otherwise the volume is FAT32, with the label at byte 71. The label is repeated in the
    // backup boot sector when that sector lies inside the reserved area, so backup sector 6 of 512
    // bytes gives offset 3143.
    const std::uint32_t fatSectors32 = le32(&boot[36]);
    const std::uint32_t rootCluster = le32(&boot[44]);
    const std::uint32_t backupSector = le16(&boot[50]);
    if (rootCluster < 2 || fatSectors32 == 0) {
        return std::nullopt;
    }
    places.bootFields.push_back(71);
    if (backupSector != 0 && backupSector != 0xFFFF && backupSector < reserved) {
        places.bootFields.push_back(static_cast<std::uint64_t>(backupSector) * bytesPerSector + 71);
    }
    const std::uint64_t dataStart =
        (static_cast<std::uint64_t>(reserved) + static_cast<std::uint64_t>(fats) * fatSectors32) *
        bytesPerSector;
    const std::uint64_t clusterBytes =
        static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
    // Cluster numbering starts at 2, and only the first root cluster is used. With 32 reserved
    // sectors, 2 FATs of 1000 sectors and 8 sectors of 512 bytes per cluster, the root folder
    // starts at (32+2000)*512 = 1040384 and spans 4096 bytes.
    places.rootFolder = dataStart + (rootCluster - 2) * clusterBytes;
    places.rootFolderBytes = clusterBytes;
    return places;
}

// The offset of the root folder's volume-label entry that holds the stand-in.
std::optional<std::uint64_t> findLabelEntry(int fd, const LabelPlaces& places,
                                            const std::string& standIn) {
    // mkfs.fat writes the label entry first; a few sectors are more than enough to find it.
    const std::uint64_t length = std::min<std::uint64_t>(places.rootFolderBytes, 4096);
    std::vector<std::uint8_t> folder(length);
    if (length == 0 || !readAt(fd, places.rootFolder, folder.data(), folder.size())) {
        return std::nullopt;
    }
    // A first byte of 0 ends the folder. A match needs the attribute to be exactly the label bit
    // and the first 11 bytes to equal standIn, so standIn must be at least 11 bytes long, as
    // padded makes it.
    for (std::uint64_t at = 0; at + kEntryBytes <= length; at += kEntryBytes) {
        const std::uint8_t* entry = &folder[at];
        if (entry[0] == 0) {
            break;
        }
        if (entry[11] == kVolumeLabelAttribute &&
            std::memcmp(entry, standIn.data(), kLabelBytes) == 0) {
            return places.rootFolder + at;
        }
    }
    return std::nullopt;
}

}  // namespace

// Only U+00E0 to U+00FE move down by 0x20 to their capital, for example U+00E9 to U+00C9. ASCII
// letters are left as they are.
std::u16string fatLabelCapitals(std::u16string_view label) {
    std::u16string capitals(label);
    for (char16_t& c : capitals) {
        // U+00F7 is the division sign, not a letter.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            c = static_cast<char16_t>(c - 0x20);
        }
    }
    return capitals;
}

std::string fatLabelStandIn(std::string_view oemLabel) {
    const bool needed = std::any_of(oemLabel.begin(), oemLabel.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    // An empty result means every byte is ASCII, and the label goes to mkfs.fat directly.
    if (!needed) {
        return {};
    }
    std::string standIn(oemLabel);
    std::replace_if(
        standIn.begin(), standIn.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; },
        '_');
    return standIn;
}

std::string writeFatLabel(const std::string& path, bool isBlockDevice, std::string_view standIn,
                          std::string_view oemLabel) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (isBlockDevice ? O_EXCL : 0));
    if (fd < 0) {
        return "Cannot open " + path + " to write the label: " + std::strerror(errno);
    }
    // Every failure after the open closes the descriptor through fail. The returned text is empty
    // only on success.
    auto fail = [fd](const std::string& why) {
        ::close(fd);
        return why;
    };
    std::array<std::uint8_t, 512> boot{};
    if (!readAt(fd, 0, boot.data(), boot.size())) {
        return fail("Cannot read the new boot sector of " + path);
    }
    std::optional<LabelPlaces> places = findLabelPlaces(boot);
    if (!places) {
        return fail("The new boot sector of " + path + " is not one mkfs.fat writes");
    }
    const std::string expected = padded(standIn);
    const std::string field = padded(oemLabel);
    std::optional<std::uint64_t> entry = findLabelEntry(fd, *places, expected);
    if (!entry) {
        return fail("The new root folder of " + path + " holds no label entry to write");
    }
    // All places are verified before any is written, so an unexpected layout leaves the volume
    // untouched.
    std::vector<std::uint64_t> fields = places->bootFields;
    fields.push_back(*entry);
    for (std::uint64_t offset : fields) {
        std::array<char, kLabelBytes> found{};
        if (!readAt(fd, offset, found.data(), found.size()) ||
            std::memcmp(found.data(), expected.data(), kLabelBytes) != 0) {
            return fail("The label mkfs.fat wrote on " + path + " is not where it belongs");
        }
    }
    // The same 11 bytes go to each boot field and to the root entry.
    for (std::uint64_t offset : fields) {
        if (::pwrite(fd, field.data(), kLabelBytes, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(kLabelBytes)) {
            return fail("Cannot write the label on " + path + ": " + std::strerror(errno));
        }
    }
    if (::fsync(fd) != 0) {
        return fail("Cannot flush the label on " + path + ": " + std::strerror(errno));
    }
    ::close(fd);
    return {};
}

}  // namespace calvora::storage::format
