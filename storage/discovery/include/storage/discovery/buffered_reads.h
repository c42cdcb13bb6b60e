#pragma once

#include <fcntl.h>

namespace calvora::storage::discovery {

// While one lives, a descriptor opened with O_DIRECT reads through the cache: libblkid and the
// on-disk readers read a few sectors at offsets and into buffers that direct I/O refuses.
// The descriptor's flags are put back when it goes.
class BufferedReads {
public:
    explicit BufferedReads(int fd) : m_fd(fd), m_flags(::fcntl(fd, F_GETFL)) {
        if (m_flags >= 0 && (m_flags & O_DIRECT) != 0) {
            ::fcntl(m_fd, F_SETFL, m_flags & ~O_DIRECT);
        }
    }
    ~BufferedReads() {
        if (m_flags >= 0 && (m_flags & O_DIRECT) != 0) {
            ::fcntl(m_fd, F_SETFL, m_flags);
        }
    }
    BufferedReads(const BufferedReads&) = delete;
    BufferedReads& operator=(const BufferedReads&) = delete;

private:
    int m_fd;
    int m_flags;
};

}  // namespace calvora::storage::discovery
