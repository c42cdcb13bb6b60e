#include "crafted_volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace calvora::test {
namespace {

// An image file opened for patching; refuses anything but a regular file.
class ImageFile {
public:
    explicit ImageFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)) {
        struct stat info {};
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ImageFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool ok() const { return m_fd >= 0 && m_ok; }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        m_ok = m_ok && m_fd >= 0 &&
               ::pread(m_fd, bytes.data(), size, static_cast<off_t>(offset)) ==
                   static_cast<ssize_t>(size);
        return bytes;
    }
    void write(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        m_ok = m_ok && m_fd >= 0 &&
               ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                   static_cast<ssize_t>(bytes.size());
    }
    void writeLe(std::uint64_t offset, std::uint64_t value, int bytes) {
        std::vector<std::uint8_t> field(static_cast<std::size_t>(bytes));
        for (int i = 0; i < bytes; ++i) {
            field[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        write(offset, field);
    }

private:
    int m_fd;
    bool m_ok = true;
};

std::uint64_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
    }
    return value;
}

void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Moves the last two bytes of every 512-byte stride of an MFT record into its update sequence
// array (undo == false puts them back).
void applyUpdateSequence(std::vector<std::uint8_t>& record, bool undo) {
    const std::size_t usa = static_cast<std::size_t>(le(record, 4, 2));
    const std::size_t count = static_cast<std::size_t>(le(record, 6, 2));
    for (std::size_t i = 1; i < count && i * 512 <= record.size(); ++i) {
        std::uint8_t* end = &record[i * 512 - 2];
        std::uint8_t* saved = &record[usa + i * 2];
        if (undo) {
            std::memcpy(end, saved, 2);
        } else {
            std::memcpy(saved, end, 2);
            std::memcpy(end, &record[usa], 2);
        }
    }
}

struct NtfsLayout {
    std::uint64_t clusterBytes = 0;
    std::uint64_t bitmapRecord = 0;  // byte offset of MFT record 6
    std::size_t recordBytes = 0;
};

std::optional<NtfsLayout> ntfsLayout(ImageFile& file) {
    const std::vector<std::uint8_t> boot = file.read(0, 512);
    if (!file.ok() || std::memcmp(&boot[3], "NTFS    ", 8) != 0) {
        return std::nullopt;
    }
    NtfsLayout layout;
    layout.clusterBytes = le(boot, 11, 2) * boot[13];
    const auto perRecord = static_cast<std::int8_t>(boot[64]);
    layout.recordBytes = perRecord < 0 ? std::size_t{1} << -perRecord
                                       : static_cast<std::size_t>(perRecord) * layout.clusterBytes;
    layout.bitmapRecord = le(boot, 48, 8) * layout.clusterBytes + 6 * layout.recordBytes;
    return layout;
}

}  // namespace

bool craftNtfsRepeatingBitmapRuns(const std::string& image, bool hugeVolume) {
    ImageFile file(image);
    std::optional<NtfsLayout> layout = ntfsLayout(file);
    struct stat info {};
    if (!layout || ::stat(image.c_str(), &info) != 0) {
        return false;
    }
    std::vector<std::uint8_t> record = file.read(layout->bitmapRecord, layout->recordBytes);
    applyUpdateSequence(record, true);
    std::size_t at = static_cast<std::size_t>(le(record, 20, 2));
    while (at + 16 < record.size() && le(record, at, 4) != 0x80) {
        at += static_cast<std::size_t>(le(record, at + 4, 4));
    }
    if (at + 0x48 >= record.size() || record[at + 8] != 1) {
        return false;
    }
    // Runs of 2 length bytes and 1 delta byte: the first to cluster 16, every further one
    // (delta 0) to the same place, each as long as the image allows.
    const std::size_t end = (record.size() - 8) & ~std::size_t{7};
    const std::uint64_t runLength = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(info.st_size) / layout->clusterBytes - 32, 0xFFFF);
    std::size_t run = at + 0x40;
    for (bool first = true; run + 4 <= end - 1; first = false) {
        record[run] = 0x12;
        putLe(record, run + 1, runLength, 2);
        record[run + 3] = first ? 16 : 0;
        run += 4;
    }
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(run),
              record.begin() + static_cast<std::ptrdiff_t>(end), 0);
    putLe(record, at + 4, end - at, 4);  // attribute length
    putLe(record, at + 32, 0x40, 2);     // runs offset
    putLe(record, end, 0xFFFFFFFF, 4);   // end of the attributes
    putLe(record, 24, end + 8, 4);       // bytes in use
    applyUpdateSequence(record, false);
    file.write(layout->bitmapRecord, record);
    if (hugeVolume) {
        file.writeLe(40, 1ull << 40, 8);
    }
    return file.ok();
}

bool craftNtfsImpossibleShifts(const std::string& image) {
    ImageFile file(image);
    if (!ntfsLayout(file)) {
        return false;
    }
    file.writeLe(13, 0x81, 1);
    file.writeLe(64, 0x80, 1);
    return file.ok();
}

bool craftExfatLoopingBitmap(const std::string& image) {
    ImageFile file(image);
    const std::vector<std::uint8_t> boot = file.read(0, 512);
    if (!file.ok() || std::memcmp(&boot[3], "EXFAT   ", 8) != 0) {
        return false;
    }
    const std::uint64_t sectorBytes = 1ull << boot[108];
    const std::uint64_t clusterBytes = sectorBytes << boot[109];
    const std::uint64_t fat = le(boot, 80, 4) * sectorBytes;
    const std::uint64_t heap = le(boot, 88, 4) * sectorBytes;
    const std::uint64_t root = heap + (le(boot, 96, 4) - 2) * clusterBytes;
    const std::vector<std::uint8_t> directory = file.read(root, 4096);
    for (std::size_t at = 0; at + 32 <= directory.size() && file.ok(); at += 32) {
        if (directory[at] == 0x81) {
            const std::uint64_t bitmap = le(directory, at + 20, 4);
            file.writeLe(fat + bitmap * 4, bitmap, 4);  // the chain loops on itself
            file.writeLe(92, 0xFFFFFFF0, 4);            // clusters: about 16 TiB of 4 KiB
            return file.ok();
        }
    }
    return false;
}

bool craftFat32Inflated(const std::string& image, std::uint32_t freeCount) {
    ImageFile file(image);
    const std::vector<std::uint8_t> boot = file.read(0, 512);
    if (!file.ok() || boot[510] != 0x55 || boot[511] != 0xAA || le(boot, 22, 2) != 0) {
        return false;
    }
    const std::uint64_t bytesPerSector = le(boot, 11, 2);
    const std::uint64_t clusters = 1ull << 27;
    const std::uint64_t fatSectors = ((clusters + 2) * 4 + bytesPerSector - 1) / bytesPerSector;
    const std::uint64_t metadata = le(boot, 14, 2) + boot[16] * fatSectors;
    file.writeLe(32, metadata + clusters * boot[13], 4);
    file.writeLe(36, fatSectors, 4);
    file.writeLe(le(boot, 48, 2) * bytesPerSector + 488, freeCount, 4);
    return file.ok();
}

const std::vector<CraftedVolume>& craftedVolumes() {
    static const std::vector<CraftedVolume> volumes = {
        {"ntfs-repeating-runs-huge", "mkntfs -Q -q -F", 256ull << 20,
         [](const std::string& image) { return craftNtfsRepeatingBitmapRuns(image, true); }},
        {"ntfs-repeating-runs", "mkntfs -Q -q -F", 64ull << 20,
         [](const std::string& image) { return craftNtfsRepeatingBitmapRuns(image, false); }},
        {"ntfs-impossible-shifts", "mkntfs -Q -q -F", 16ull << 20, craftNtfsImpossibleShifts},
        {"exfat-looping-bitmap", "mkfs.exfat", 16ull << 20, craftExfatLoopingBitmap},
        {"fat32-counted-huge", "mkfs.fat -F 32 -s 1", 64ull << 20,
         [](const std::string& image) { return craftFat32Inflated(image, 0xFFFFFFFF); }},
        {"fat32-lying-fsinfo", "mkfs.fat -F 32 -s 1", 64ull << 20,
         [](const std::string& image) { return craftFat32Inflated(image, (1u << 27) - 100); }},
    };
    return volumes;
}

}  // namespace calvora::test
