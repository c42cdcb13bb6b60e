// A fake stick as a FUSE file system with one file, "stick": it claims one size but holds
// fewer bytes, and a write past what it holds lands at the offset modulo that, as the cheap
// sticks with a forged capacity do. A range of it may be bad: it reads back other bytes than
// were written ("flip", the default) or fails every read and write ("error"). Everything lives in
// memory; the file is served without the page cache, so each read asks this program.
//
//   fake_stick_fuse MOUNTPOINT CLAIMED_BYTES REAL_BYTES [BAD_OFFSET BAD_BYTES [flip|error]]
//
// Runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFileName = "/stick";

struct FakeStick {
    std::uint64_t claimed = 0;
    std::vector<unsigned char> held;  // the bytes it really has
    std::uint64_t badOffset = 0;
    std::uint64_t badBytes = 0;
    bool badFails = false;

    bool isBad(std::uint64_t offset) const {
        return offset >= badOffset && offset - badOffset < badBytes;
    }
    // A failing bad range refuses every read and write that touches it.
    bool failsWithin(std::uint64_t offset, std::uint64_t length) const {
        return badFails && badBytes > 0 && offset < badOffset + badBytes &&
               offset + length > badOffset;
    }
};

FakeStick g_stick;

int getAttributes(const char* path, struct stat* status, fuse_file_info*) {
    std::memset(status, 0, sizeof *status);
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kFileName) != 0) {
        return -ENOENT;
    }
    status->st_mode = S_IFREG | 0600;
    status->st_nlink = 1;
    status->st_size = static_cast<off_t>(g_stick.claimed);
    return 0;
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, kFileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int openFile(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, kFileName) != 0) {
        return -ENOENT;
    }
    // No page cache: a read must reach the stick, or a forged capacity would never show.
    file->direct_io = 1;
    file->keep_cache = 0;
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto start = static_cast<std::uint64_t>(offset);
    if (start >= g_stick.claimed) {
        return 0;
    }
    size = static_cast<size_t>(std::min<std::uint64_t>(size, g_stick.claimed - start));
    const std::uint64_t held = g_stick.held.size();
    if (g_stick.failsWithin(start, size)) {
        return -EIO;
    }
    for (size_t i = 0; i < size; ++i) {
        const std::uint64_t at = start + i;
        const unsigned char byte = g_stick.held[at % held];
        buffer[i] = static_cast<char>(g_stick.isBad(at) ? byte ^ 0x5A : byte);
    }
    return static_cast<int>(size);
}

int writeFile(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto start = static_cast<std::uint64_t>(offset);
    if (start >= g_stick.claimed) {
        return -ENOSPC;
    }
    size = static_cast<size_t>(std::min<std::uint64_t>(size, g_stick.claimed - start));
    const std::uint64_t held = g_stick.held.size();
    if (g_stick.failsWithin(start, size)) {
        return -EIO;
    }
    for (size_t i = 0; i < size; ++i) {
        g_stick.held[(start + i) % held] = static_cast<unsigned char>(buffer[i]);
    }
    return static_cast<int>(size);
}

int truncateFile(const char*, off_t, fuse_file_info*) {
    return 0;
}

int syncFile(const char*, int, fuse_file_info*) {
    return 0;
}

std::uint64_t numberOf(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: %s MOUNTPOINT CLAIMED_BYTES REAL_BYTES [BAD_OFFSET BAD_BYTES "
                     "[flip|error]]\n",
                     argv[0]);
        return 64;
    }
    g_stick.claimed = numberOf(argv[2]);
    const std::uint64_t real = numberOf(argv[3]);
    if (g_stick.claimed == 0 || real == 0 || real > g_stick.claimed) {
        std::fprintf(stderr, "the sizes are bytes, 0 < REAL <= CLAIMED\n");
        return 64;
    }
    g_stick.held.assign(real, 0);
    if (argc >= 6) {
        g_stick.badOffset = numberOf(argv[4]);
        g_stick.badBytes = numberOf(argv[5]);
    }
    if (argc == 7) {
        g_stick.badFails = std::strcmp(argv[6], "error") == 0;
        if (!g_stick.badFails && std::strcmp(argv[6], "flip") != 0) {
            std::fprintf(stderr, "a bad range flips bytes or fails: flip or error\n");
            return 64;
        }
    }

    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.truncate = truncateFile;
    operations.fsync = syncFile;

    // Foreground and single-threaded: the test owns this process and ends it by unmounting.
    std::string program = argv[0];
    std::string mountPoint = argv[1];
    std::vector<char*> arguments = {program.data(), mountPoint.data(), const_cast<char*>("-f"),
                                    const_cast<char*>("-s")};
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
