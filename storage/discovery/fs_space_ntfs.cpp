// NTFS: the boot sector and the volume bitmap, the unnamed data of MFT record 6 ($Bitmap).
#include <cstring>

#include "on_disk_bytes.h"
#include "storage/discovery/fs_space.h"

namespace calvora::storage::discovery {
namespace {

using namespace on_disk;

constexpr std::uint64_t kBitmapRecord = 6;

struct NtfsGeometry {
    std::uint64_t clusters = 0;
    std::uint64_t clusterBytes = 0;
    std::uint64_t mftCluster = 0;
    std::uint64_t recordBytes = 0;
};

// A size byte: a count, or above 0x80 the negative power of two of a byte count.
std::optional<std::uint64_t> bytesOfSizeByte(std::uint8_t value, std::uint64_t unit,
                                             unsigned maxShift) {
    if (value > 0x80) {
        const unsigned shift = 256u - value;
        return shift <= maxShift ? std::optional<std::uint64_t>(1ull << shift) : std::nullopt;
    }
    return value * unit;
}

// The geometry of the boot sector, when it is sensible and the volume fits its device.
std::optional<NtfsGeometry> ntfsGeometry(const std::uint8_t* boot, std::uint64_t deviceBytes) {
    const std::uint64_t bytesPerSector = le16(boot + 11);
    const std::uint64_t totalSectors = le64(boot + 40);
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !isPowerOfTwo(bytesPerSector) ||
        totalSectors == 0 || totalSectors > deviceBytes / bytesPerSector) {
        return std::nullopt;
    }
    // Clusters of 64 KiB and more give their sectors as a negative power of two.
    const std::optional<std::uint64_t> sectorsPerCluster = bytesOfSizeByte(boot[13], 1, 20);
    if (!sectorsPerCluster || !isPowerOfTwo(*sectorsPerCluster) ||
        *sectorsPerCluster > totalSectors) {
        return std::nullopt;
    }
    NtfsGeometry geometry;
    geometry.clusters = totalSectors / *sectorsPerCluster;
    geometry.clusterBytes = *sectorsPerCluster * bytesPerSector;
    geometry.mftCluster = le64(boot + 48);
    const std::optional<std::uint64_t> recordBytes =
        bytesOfSizeByte(boot[64], geometry.clusterBytes, 16);
    if (!recordBytes || *recordBytes < 512 || *recordBytes > 65536 ||
        geometry.mftCluster >= geometry.clusters) {
        return std::nullopt;
    }
    geometry.recordBytes = *recordBytes;
    return geometry;
}

// Reads an MFT record and undoes its update sequence: the last two bytes of every 512-byte
// stride are kept in the update sequence array.
std::optional<std::vector<std::uint8_t>> readRecord(const VolumeBytes& volume,
                                                    const NtfsGeometry& ntfs,
                                                    std::uint64_t number) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(ntfs.recordBytes));
    if (!readInside(volume, ntfs.mftCluster * ntfs.clusterBytes + number * ntfs.recordBytes,
                    record.data(), record.size()) ||
        std::memcmp(record.data(), "FILE", 4) != 0) {
        return std::nullopt;
    }
    const std::size_t usa = le16(record.data() + 4);
    const std::size_t usaCount = le16(record.data() + 6);
    if (usaCount == 0 || usa + usaCount * 2 > record.size() ||
        (usaCount - 1) * 512 > record.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < usaCount; ++i) {
        record[i * 512 - 2] = record[usa + i * 2];
        record[i * 512 - 1] = record[usa + i * 2 + 1];
    }
    return record;
}

// Reads the data runs of a non-resident attribute and counts the clear bits they hold. Each
// run must lie inside the volume; the count ends once the volume's clusters are covered, so
// runs that repeat cost no more than one bitmap.
std::optional<std::uint64_t> countRunBits(const VolumeBytes& volume, const NtfsGeometry& ntfs,
                                          const std::uint8_t* runs, std::size_t size) {
    std::uint64_t bitsLeft = ntfs.clusters;
    std::uint64_t zeros = 0;
    std::uint64_t lcn = 0;
    std::size_t at = 0;
    while (at < size && runs[at] != 0 && bitsLeft > 0) {
        // A header byte gives the sizes of a length and a signed cluster delta.
        const unsigned lengthSize = runs[at] & 0x0F;
        const unsigned offsetSize = runs[at] >> 4;
        if (lengthSize == 0 || lengthSize > 8 || offsetSize == 0 || offsetSize > 8 ||
            at + 1 + lengthSize + offsetSize > size) {
            return std::nullopt;  // a sparse run has no place in the volume bitmap
        }
        std::uint64_t runLength = 0;
        for (unsigned k = 0; k < lengthSize; ++k) {
            runLength |= std::uint64_t{runs[at + 1 + k]} << (8 * k);
        }
        std::uint64_t delta = 0;
        for (unsigned k = 0; k < offsetSize; ++k) {
            delta |= std::uint64_t{runs[at + 1 + lengthSize + k]} << (8 * k);
        }
        if (offsetSize < 8 && (runs[at + lengthSize + offsetSize] & 0x80)) {
            delta |= ~0ull << (8 * offsetSize);
        }
        at += 1 + lengthSize + offsetSize;
        // Unsigned arithmetic: a run before cluster 0 wraps to a number beyond the volume.
        lcn += delta;
        if (lcn >= ntfs.clusters || runLength > ntfs.clusters - lcn) {
            return std::nullopt;
        }
        const std::uint64_t bytes = std::min(runLength * ntfs.clusterBytes, (bitsLeft + 7) / 8);
        if (!readPieces(volume, lcn * ntfs.clusterBytes, bytes, kMaxPiece,
                        [&](const std::uint8_t* data, std::size_t n) {
                            zeros += zeroBits(data, n, bitsLeft);
                        })) {
            return std::nullopt;
        }
    }
    return bitsLeft == 0 ? std::optional<std::uint64_t>(zeros) : std::nullopt;
}

// Counts the clear bits of the volume bitmap.
std::optional<std::uint64_t> ntfsFreeClusters(const VolumeBytes& volume, const NtfsGeometry& ntfs) {
    std::optional<std::vector<std::uint8_t>> record = readRecord(volume, ntfs, kBitmapRecord);
    if (!record) {
        return std::nullopt;
    }
    std::size_t at = le16(record->data() + 20);
    while (at + 64 <= record->size()) {
        const std::uint8_t* attribute = record->data() + at;
        const std::uint32_t type = le32(attribute);
        const std::uint32_t length = le32(attribute + 4);
        if (type == 0xFFFFFFFF || length < 16 || length > record->size() - at) {
            return std::nullopt;
        }
        if (type != 0x80 || attribute[9] != 0) {
            at += length;
            continue;
        }
        if (attribute[8] == 0) {
            const std::size_t valueLength = le32(attribute + 16);
            const std::size_t valueOffset = le16(attribute + 20);
            if (valueOffset > length || valueLength > length - valueOffset) {
                return std::nullopt;
            }
            std::uint64_t bitsLeft = ntfs.clusters;
            const std::uint64_t zeros = zeroBits(attribute + valueOffset, valueLength, bitsLeft);
            return bitsLeft == 0 ? std::optional<std::uint64_t>(zeros) : std::nullopt;
        }
        const std::size_t runs = le16(attribute + 32);
        if (runs > length) {
            return std::nullopt;
        }
        return countRunBits(volume, ntfs, attribute + runs, length - runs);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileSystemSpace> readNtfsSpace(const VolumeBytes& volume) {
    std::uint8_t boot[512];
    if (!readInside(volume, 0, boot, sizeof boot) || std::memcmp(boot + 3, "NTFS    ", 8) != 0) {
        return std::nullopt;
    }
    std::optional<NtfsGeometry> ntfs = ntfsGeometry(boot, volume.size);
    if (!ntfs) {
        return std::nullopt;
    }
    FileSystemSpace space;
    space.totalBytes = static_cast<std::int64_t>(ntfs->clusters * ntfs->clusterBytes);
    if (std::optional<std::uint64_t> freeClusters = ntfsFreeClusters(volume, *ntfs)) {
        space.freeBytes = static_cast<std::int64_t>(*freeClusters * ntfs->clusterBytes);
    }
    return space;
}

}  // namespace calvora::storage::discovery
