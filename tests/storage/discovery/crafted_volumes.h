#pragma once

// Writers of the broken structures a hostile stick carries. Each takes an image file freshly
// made by the matching mkfs tool and rewrites a few fields of it, so that libblkid still
// recognises the file system. They write to regular files only, never to a device.
#include <cstdint>
#include <string>
#include <vector>

namespace calvora::test {

// Total sectors far beyond the image, and a $Bitmap whose data runs all repeat the same long
// stretch of the image (when hugeVolume is false the volume keeps its true size).
bool craftNtfsRepeatingBitmapRuns(const std::string& image, bool hugeVolume);
// The cluster size byte 0x81 and the record size byte 0x80: shifts of 127 and 128 bits.
bool craftNtfsImpossibleShifts(const std::string& image);
// A cluster count far beyond the image, and an allocation bitmap whose FAT chain loops on its
// first cluster.
bool craftExfatLoopingBitmap(const std::string& image);
// A FAT32 that claims 2^27 clusters with a FAT to match. freeCount goes into FSInfo; with
// 0xFFFFFFFF the free clusters are counted from the FAT.
bool craftFat32Inflated(const std::string& image, std::uint32_t freeCount);

struct CraftedVolume {
    const char* name;
    const char* mkfs;  // the tool and its options; the image is appended
    std::uint64_t imageBytes;
    bool (*craft)(const std::string& image);
};

// Every crafted volume, as the hostile-stick tests and the fuzz corpus use them.
const std::vector<CraftedVolume>& craftedVolumes();

}  // namespace calvora::test
