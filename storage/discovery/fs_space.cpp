// The bytes of an unmounted device or image file for the on-disk readers: the device's size
// bounds what they may read, and a time budget bounds how long they may take.
#include "storage/discovery/fs_space.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>

#include "on_disk_bytes.h"
#include "storage/discovery/buffered_reads.h"

namespace calvora::storage::discovery {
namespace on_disk {

std::uint64_t zeroBits(const std::uint8_t* data, std::size_t size, std::uint64_t& bitsLeft) {
    std::uint64_t zeros = 0;
    for (std::size_t i = 0; i < size && bitsLeft > 0; ++i) {
        const unsigned bits = bitsLeft >= 8 ? 8u : static_cast<unsigned>(bitsLeft);
        const unsigned mask = (1u << bits) - 1;
        zeros += bits - static_cast<unsigned>(std::popcount(static_cast<unsigned>(data[i]) & mask));
        bitsLeft -= bits;
    }
    return zeros;
}

}  // namespace on_disk

namespace {

// The size of a block device or regular file; 0 when it has none.
std::uint64_t deviceSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return 0;
    }
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

std::optional<FileSystemSpace> readSpace(const VolumeBytes& volume) {
    std::optional<FileSystemSpace> space = readExfatSpace(volume);
    if (!space) {
        space = readNtfsSpace(volume);
    }
    if (!space) {
        space = readFatSpace(volume);
    }
    return space;
}

std::optional<FileSystemSpace> readOnDiskSpace(const std::string& path,
                                               std::chrono::milliseconds budget) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<FileSystemSpace> space = readOnDiskSpaceAt(fd, budget);
    ::close(fd);
    return space;
}

std::optional<FileSystemSpace> readOnDiskSpaceAt(int fd, std::chrono::milliseconds budget) {
    const BufferedReads buffered(fd);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    VolumeBytes volume;
    volume.size = deviceSize(fd);
    volume.read = [fd, deadline](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
        // Past the budget every read fails: the query answers what it has, "unknown" for the
        // rest.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got =
                ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    std::optional<FileSystemSpace> space;
    if (volume.size > 0) {
        space = readSpace(volume);
    }
    return space;
}

}  // namespace calvora::storage::discovery
