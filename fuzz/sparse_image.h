#pragma once

// A small stand-in for a whole disk image: the device's size and the few stretches of it that
// hold anything, everything else reading as zeros. Layout, all little-endian:
//   u32 device size in KiB, then any number of { u32 offset, u16 length, length bytes }.
// A corpus file of a few KiB thus describes a 64 MiB stick.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace calvora::fuzz {

// Larger devices add no new paths, only time.
inline constexpr std::uint64_t kMaxDeviceBytes = 256ull << 20;

struct SparseImage {
    struct Extent {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    std::uint64_t deviceBytes = 0;
    std::vector<Extent> extents;

    static SparseImage parse(const std::uint8_t* data, std::size_t size) {
        SparseImage image;
        const auto le = [&](std::size_t at, int bytes) {
            std::uint64_t value = 0;
            for (int i = 0; i < bytes; ++i) {
                value |= std::uint64_t{data[at + static_cast<std::size_t>(i)]} << (8 * i);
            }
            return value;
        };
        if (size < 4) {
            return image;
        }
        image.deviceBytes = std::min(le(0, 4) * 1024, kMaxDeviceBytes);
        std::size_t at = 4;
        while (at + 6 <= size) {
            const std::uint64_t offset = le(at, 4);
            const std::size_t length = std::min<std::size_t>(le(at + 4, 2), size - at - 6);
            image.extents.push_back({offset, {data + at + 6, data + at + 6 + length}});
            at += 6 + length;
        }
        return image;
    }

    bool read(std::uint64_t offset, std::uint8_t* data, std::size_t size) const {
        if (offset > deviceBytes || size > deviceBytes - offset) {
            return false;
        }
        std::memset(data, 0, size);
        for (const Extent& extent : extents) {
            const std::uint64_t from = std::max(offset, extent.offset);
            const std::uint64_t to = std::min(offset + size, extent.offset + extent.bytes.size());
            if (from < to) {
                std::memcpy(data + (from - offset), extent.bytes.data() + (from - extent.offset),
                            static_cast<std::size_t>(to - from));
            }
        }
        return true;
    }

    std::string serialise() const {
        std::string out;
        const auto put = [&](std::uint64_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                out.push_back(static_cast<char>(value >> (8 * i)));
            }
        };
        put(deviceBytes / 1024, 4);
        for (const Extent& extent : extents) {
            put(extent.offset, 4);
            put(extent.bytes.size(), 2);
            out.append(extent.bytes.begin(), extent.bytes.end());
        }
        return out;
    }
};

}  // namespace calvora::fuzz
