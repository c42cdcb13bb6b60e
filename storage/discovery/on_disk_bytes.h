#pragma once

// Helpers of the on-disk readers: explicit little-endian fields and reads that never leave
// the device.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/discovery/fs_space.h"

namespace calvora::storage::discovery::on_disk {

// On-disk structures are little-endian and unaligned: read them byte by byte.
inline std::uint32_t le16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

inline bool isPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Whether [offset, offset + length) lies on the device, without overflow.
inline bool fitsDevice(std::uint64_t deviceBytes, std::uint64_t offset, std::uint64_t length) {
    return offset <= deviceBytes && length <= deviceBytes - offset;
}

inline bool readInside(const VolumeBytes& volume, std::uint64_t offset, std::uint8_t* data,
                       std::size_t size) {
    return fitsDevice(volume.size, offset, size) && volume.read(offset, data, size);
}

// The largest piece read at once: what a size query keeps in memory.
inline constexpr std::size_t kMaxPiece = 1 << 20;

// Reads a long range in pieces of at most piece bytes, handing each to the consumer.
template <typename Consume>
bool readPieces(const VolumeBytes& volume, std::uint64_t offset, std::uint64_t length,
                std::size_t piece, Consume consume) {
    if (!fitsDevice(volume.size, offset, length) || piece == 0) {
        return false;
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(length, std::uint64_t{kMaxPiece}), piece)));
    while (length > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        if (!volume.read(offset, buffer.data(), size)) {
            return false;
        }
        consume(buffer.data(), size);
        offset += size;
        length -= size;
    }
    return true;
}

// Counts the clear bits of an allocation bitmap, at most bitsLeft of them.
std::uint64_t zeroBits(const std::uint8_t* data, std::size_t size, std::uint64_t& bitsLeft);

}  // namespace calvora::storage::discovery::on_disk
