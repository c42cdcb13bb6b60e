/*
 * Holds a volume in a sparse in-memory file that a mkfs tool can write through path().
 * copyWrittenTo then copies only the written extents to a real descriptor at the same offsets and
 * flushes it. The constructor records a failure in m_error instead of throwing.
 */
#include "storage/format/volume_in_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace calvora::storage::format {
namespace {

// Upper bound on one read and write; a 2.5 MiB data run goes over in pieces of 1, 1 and 0.5 MiB.
constexpr std::size_t kCopyPiece = 1024 * 1024;

}  // namespace

VolumeInMemory::VolumeInMemory(std::uint64_t bytes) {
    // Pages that are never written take no memory: what a mkfs tool writes is its metadata.
    m_file.reset(::memfd_create("calvora-volume", MFD_CLOEXEC));
    if (m_file.get() < 0 || ::ftruncate(m_file.get(), static_cast<off_t>(bytes)) != 0) {
        m_error = std::string("Cannot make the file system in memory: ") + std::strerror(errno);
    }
}

std::string VolumeInMemory::path() const {
    // A /proc name that opens the same file the held descriptor refers to.
    return "/proc/self/fd/" + std::to_string(m_file.get());
}

std::string VolumeInMemory::copyWrittenTo(int fd) const {
    std::vector<char> buffer(kCopyPiece);
    off_t offset = 0;
    for (;;) {
        // Only what the tool wrote holds data; the rest of the file is holes.
        const off_t data = ::lseek(m_file.get(), offset, SEEK_DATA);
        if (data < 0) {
            break;  // ENXIO: nothing written past offset
        }
        const off_t hole = ::lseek(m_file.get(), data, SEEK_HOLE);
        // Copies one data run [data, hole) piece by piece, leaving the device's bytes in the holes
        // untouched.
        for (offset = data; offset < hole;) {
            const auto length =
                static_cast<std::size_t>(std::min<off_t>(hole - offset, kCopyPiece));
            const ssize_t read = ::pread(m_file.get(), buffer.data(), length, offset);
            // A zero-length read inside a data run cannot be right, so it is reported as EIO.
            if (read <= 0) {
                return std::string("Cannot read the file system made in memory: ") +
                       std::strerror(read < 0 ? errno : EIO);
            }
            // pwrite may write less than asked; the loop resumes at `done`, and an EINTR retries
            // the same piece.
            for (ssize_t done = 0; done < read;) {
                const ssize_t written = ::pwrite(
                    fd, buffer.data() + done, static_cast<std::size_t>(read - done), offset + done);
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                if (written <= 0) {
                    return std::string("Cannot write the file system onto the drive: ") +
                           std::strerror(written < 0 ? errno : EIO);
                }
                done += written;
            }
            // At the run's end offset equals hole, so the next SEEK_DATA searches past this run.
            offset += read;
        }
    }
    // Write errors a drive holds back in its cache show up only here.
    if (::fsync(fd) != 0) {
        return std::string("The file system did not reach the drive: ") + std::strerror(errno);
    }
    // An empty string means every written extent reached the drive.
    return {};
}

}  // namespace calvora::storage::format
