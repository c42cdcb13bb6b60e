// The on-disk readers of FAT, exFAT and NTFS take a stick's bytes as they come: any image
// must give an answer that fits the device, without crashing and at a bounded cost. The input
// is a sparse image (sparse_image.h), so a few KiB stand for a whole stick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sparse_image.h"
#include "storage/discovery/fs_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace calvora::storage;
    using namespace calvora::storage::discovery;
    const calvora::fuzz::SparseImage image = calvora::fuzz::SparseImage::parse(data, size);
    std::uint64_t bytesRead = 0;
    VolumeBytes volume{image.deviceBytes,
                       [&](std::uint64_t offset, std::uint8_t* bytes, std::size_t length) {
                           bytesRead += length;
                           return image.read(offset, bytes, length);
                       }};
    for (auto reader : {readFatSpace, readExfatSpace, readNtfsSpace}) {
        if (std::optional<FileSystemSpace> space = reader(volume)) {
            if (space->totalBytes > static_cast<std::int64_t>(image.deviceBytes) ||
                space->freeBytes > space->totalBytes) {
                std::abort();
            }
        }
    }
    // A handful of boot sectors and records besides at most two bitmaps or FATs per reader.
    if (bytesRead > 6 * image.deviceBytes + (1 << 20)) {
        std::abort();
    }
    return 0;
}
