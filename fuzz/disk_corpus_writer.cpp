// Writes the fuzz corpus of the on-disk readers: the sparse image (sparse_image.h) of an image
// file, holding only the 512-byte blocks the readers touch that are not all zeros.
//   disk_corpus_writer IMAGE OUT
//   disk_corpus_writer --craft NAME IMAGE     applies a crafted volume's breakage first
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "crafted_volumes.h"
#include "sparse_image.h"
#include "storage/discovery/fs_space.h"

namespace {

// Granularity of the recorded blocks; each kept block is reread whole, so extents start and end on
// these bounds.
constexpr std::uint64_t kBlock = 512;

// Finds the named crafted volume and applies its breakage to the image in place; exit status 1 if
// the name is unknown or the craft fails.
int craft(const std::string& name, const std::string& image) {
    for (const calvora::test::CraftedVolume& volume : calvora::test::craftedVolumes()) {
        if (name == volume.name) {
            return volume.craft(image) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "no crafted volume %s\n", name.c_str());
    return 1;
}

// Runs the three file-system readers over the image through a callback that notes every 512-byte
// block a read touches, then rereads those blocks and saves the nonzero ones as a sparse image at
// out.
int write(const std::string& image, const std::string& out) {
    using namespace calvora::storage;
    using namespace calvora::storage::discovery;
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(image.c_str());
        return 1;
    }
    std::set<std::uint64_t> blocks;
    VolumeBytes volume{static_cast<std::uint64_t>(info.st_size),
                       [&](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
                           // A read of 600 bytes at offset 1000 marks blocks 1 to 3: 1000/512 is
                           // 1, and block 3 starts at 1536, still below 1600.
                           for (std::uint64_t b = offset / kBlock; b * kBlock < offset + size;
                                ++b) {
                               blocks.insert(b);
                           }
                           return ::pread(fd, data, size, static_cast<off_t>(offset)) ==
                                  static_cast<ssize_t>(size);
                       }};
    // The readers' answers are discarded; only the blocks they touched matter here.
    readFatSpace(volume);
    readExfatSpace(volume);
    readNtfsSpace(volume);
    calvora::fuzz::SparseImage sparse;
    sparse.deviceBytes = volume.size;
    for (std::uint64_t block : blocks) {
        std::vector<std::uint8_t> bytes(kBlock);
        // A short read or an all-zero block is skipped, since the sparse image reads absent bytes
        // as zeros.
        if (::pread(fd, bytes.data(), kBlock, static_cast<off_t>(block * kBlock)) !=
                static_cast<ssize_t>(kBlock) ||
            std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
            continue;
        }
        auto& extents = sparse.extents;
        // A block that directly follows the last extent joins it while the total stays within
        // 0xFFFF, the largest u16 length: 127 blocks (65024 bytes) fit, and the 128th starts a new
        // extent.
        if (!extents.empty() &&
            extents.back().offset + extents.back().bytes.size() == block * kBlock &&
            extents.back().bytes.size() + kBlock <= 0xFFFF) {
            extents.back().bytes.insert(extents.back().bytes.end(), bytes.begin(), bytes.end());
        } else {
            extents.push_back({block * kBlock, bytes});
        }
    }
    ::close(fd);
    std::ofstream(out, std::ios::binary) << sparse.serialise();
    return 0;
}

}  // namespace

// Any other argument count gets the usage text and exit status 64.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--craft") == 0) {
        return craft(argv[2], argv[3]);
    }
    if (argc == 3) {
        return write(argv[1], argv[2]);
    }
    std::fprintf(stderr, "usage: %s IMAGE OUT | --craft NAME IMAGE\n", argv[0]);
    return 64;
}
