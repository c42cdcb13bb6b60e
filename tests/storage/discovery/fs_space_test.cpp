// The on-disk readers against sticks that lie: every answer fits the device, and what they
// read stays within a few times the device's size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "crafted_volumes.h"
#include "storage/discovery/fs_space.h"
#include "temp_folder.h"
#include "test_shell.h"

namespace calvora::storage::discovery {
namespace {

using calvora::testing::haveTool;
using calvora::testing::runCommand;

// An image in memory that counts the bytes read from it.
struct MemoryDisk {
    explicit MemoryDisk(std::size_t size) : bytes(size, 0) {}

    // The returned read callback captures this, so the disk must outlive every volume made from
    // it. Checking offset first keeps bytes.size() - offset from wrapping: on a 1 MiB disk, offset
    // 1048000 with size 1024 leaves 576 bytes, so the read is refused.
    VolumeBytes volume() {
        return {bytes.size(), [this](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
                    if (offset > bytes.size() || size > bytes.size() - offset) {
                        return false;
                    }
                    std::memcpy(data, bytes.data() + offset, size);
                    // Only reads that succeed are counted.
                    bytesRead += size;
                    return true;
                }};
    }
    // Writes value little-endian: put(11, 512, 2) stores 0x00 at 11 and 0x02 at 12.
    void put(std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::vector<std::uint8_t> bytes;
    std::uint64_t bytesRead = 0;
};

TEST(FileSystemSpace, ImpossibleShiftsAndSizeBytesAreRefused) {
    struct Case {
        const char* what;
        std::uint8_t sectorsPerCluster;
        std::uint8_t recordSize;
    };
    const Case cases[] = {
        {"cluster size byte 0x81 (2^127 sectors)", 0x81, 0xF6},
        {"record size byte 0x80 (2^128 bytes)", 8, 0x80},
        {"record size byte 0xC0 (2^64 bytes)", 8, 0xC0},
        {"cluster size byte 0", 0, 0xF6},
    };
    // Each case differs only in the cluster byte and the record size byte, so a refusal comes from
    // those two fields alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed disk per case keeps one case's bytes out of the next.
        MemoryDisk disk(1 << 20);
        std::memcpy(&disk.bytes[3], "NTFS    ", 8);
        disk.put(11, 512, 2);
        disk.put(13, c.sectorsPerCluster, 1);
        disk.put(40, 2047, 8);
        disk.put(48, 4, 8);
        disk.put(64, c.recordSize, 1);
        EXPECT_FALSE(readNtfsSpace(disk.volume()));
    }
}

TEST(FileSystemSpace, AVolumeLargerThanItsDeviceIsRefused) {
    // FAT16 geometry of 2^31 sectors on a 1 MiB device.
    MemoryDisk fat(1 << 20);
    fat.put(11, 512, 2);
    fat.put(13, 64, 1);
    fat.put(14, 1, 2);
    fat.put(16, 2, 1);
    fat.put(17, 512, 2);
    fat.put(22, 256, 2);
    // 0x80000000 sectors of 512 bytes is 2^40 bytes, far beyond the 1 MiB device.
    fat.put(32, 0x80000000u, 4);
    // The 0xAA55 signature at 510 means the refusal comes from the size, not a missing boot sector
    // mark.
    fat.put(510, 0xAA55, 2);
    EXPECT_FALSE(readFatSpace(fat.volume()));
    // The same with the true sector count.
    fat.put(32, 2048, 4);
    std::optional<FileSystemSpace> honest = readFatSpace(fat.volume());
    ASSERT_TRUE(honest);
    EXPECT_LE(honest->totalBytes, 1 << 20);

    // exFAT with 2^32 - 16 clusters of 32 MiB.
    MemoryDisk exfat(1 << 20);
    std::memcpy(&exfat.bytes[3], "EXFAT   ", 8);
    exfat.put(80, 128, 4);
    exfat.put(88, 256, 4);
    exfat.put(92, 0xFFFFFFF0u, 4);
    exfat.put(96, 2, 4);
    exfat.put(108, 9, 1);
    exfat.put(109, 16, 1);
    EXPECT_FALSE(readExfatSpace(exfat.volume()));
    // The refusal must come from the boot sector's geometry, not from walking 2^32 - 16 clusters.
    EXPECT_LT(exfat.bytesRead, 4096u);
}

TEST(FileSystemSpace, TheBudgetRunsOutToUnknown) {
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    TempFolder folder;
    const std::string image = folder.file("fat.img");
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 8 << 20);
    ASSERT_EQ(runCommand("mkfs.fat " + image).status, 0);
    ASSERT_TRUE(readOnDiskSpace(image));
    // A negative budget has run out before any read, so even the image accepted just above gets no
    // answer.
    EXPECT_FALSE(readOnDiskSpace(image, std::chrono::milliseconds(-1)));
}

// The crafted volumes of the hostile-stick tests, read straight from their image files.
TEST(FileSystemSpace, CraftedVolumesGetAnswersThatFitTheDeviceAtBoundedCost) {
    TempFolder folder;
    for (const test::CraftedVolume& crafted : test::craftedVolumes()) {
        SCOPED_TRACE(crafted.name);
        const std::string mkfs = crafted.mkfs;
        // The tool is the command's first word; a volume whose tool is missing is skipped rather
        // than failed.
        if (!haveTool(mkfs.substr(0, mkfs.find(' ')))) {
            continue;
        }
        const std::string image = folder.file(std::string(crafted.name) + ".img");
        std::ofstream(image).close();
        std::filesystem::resize_file(image, crafted.imageBytes);
        ASSERT_EQ(runCommand(mkfs + " " + image).status, 0);
        ASSERT_TRUE(crafted.craft(image));
        const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::uint64_t bytesRead = 0;
        VolumeBytes volume{crafted.imageBytes,
                           [&](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
                               // Counted before pread, so short or failed reads still count toward
                               // the cost.
                               bytesRead += size;
                               return ::pread(fd, data, size, static_cast<off_t>(offset)) ==
                                      static_cast<ssize_t>(size);
                           }};
        // Every reader is tried on every image; only the answers given must fit the device.
        for (auto reader : {readFatSpace, readExfatSpace, readNtfsSpace}) {
            if (std::optional<FileSystemSpace> space = reader(volume)) {
                EXPECT_LE(space->totalBytes, static_cast<std::int64_t>(crafted.imageBytes));
                EXPECT_LE(space->freeBytes, space->totalBytes);
            }
        }
        // The bound covers all three readers together: at most twice the image's size.
        EXPECT_LE(bytesRead, 2 * crafted.imageBytes);
        ::close(fd);
    }
}

}  // namespace
}  // namespace calvora::storage::discovery
