// A fake stick as a FUSE file system with one file, "stick": it claims one size but holds
// fewer bytes, and a write past what it holds lands at the offset modulo that, as the cheap
// sticks with a forged capacity do. A range of it may be bad: it reads back other bytes than
// were written ("flip", the default), fails every read and write ("error"), or fails writes
// while reads keep answering what it holds ("write-error"). Everything lives in memory; the
// file is served without the page cache, so each read asks this program.
//
//   fake_stick_fuse [FAULT...] MOUNTPOINT CLAIMED_BYTES REAL_BYTES
//                   [BAD_OFFSET BAD_BYTES [flip|error|write-error]]
//
// The faults a failing stick shows, each alone or together:
//   --drop-writes            every write is answered as done and nothing is stored
//   --fail-flush             every flush fails (EIO)
//   --write-delay-us N       each write takes N microseconds longer
//   --vanish-after BYTES     once BYTES were written, every read, write and flush fails (EIO),
//                            as a stick pulled out
//   --pulled-after BYTES     as --vanish-after, and the loop device over the stick is then left
//                            without a size, as the kernel leaves a stick pulled out
//   --vanish-after-flushes N once N flushes have gone through, every read, write and flush fails
//                            (EIO): a stick pulled right after a tool has written it
//   --shrink-after BYTES:TO  once BYTES were written, only the first TO bytes answer; reads
//                            and writes past them fail (EIO)
//   --from IMAGE             the stick starts with the bytes of IMAGE (its old content, which a
//                            bad range could not take)
//
// Runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    bool badFailsWrites = false;
    bool dropWrites = false;
    bool failFlush = false;
    unsigned writeDelayMicroseconds = 0;
    std::uint64_t vanishAfter = 0;  // 0: never
    std::uint64_t shrinkAfter = 0;  // 0: never
    std::uint64_t shrinkTo = 0;
    std::uint64_t written = 0;        // bytes written so far
    unsigned vanishAfterFlushes = 0;  // 0: never
    unsigned flushes = 0;             // flushes that went through

    bool vanished() const {
        return (vanishAfter > 0 && written >= vanishAfter) ||
               (vanishAfterFlushes > 0 && flushes >= vanishAfterFlushes);
    }
    // Where the stick stops answering: its claimed size, or less once it has shrunk.
    std::uint64_t answersUpTo() const {
        return shrinkAfter > 0 && written >= shrinkAfter ? shrinkTo : claimed;
    }

    bool isBad(std::uint64_t offset) const {
        return offset >= badOffset && offset - badOffset < badBytes;
    }
    // A failing bad range refuses every read and write that touches it.
    bool failsWithin(std::uint64_t offset, std::uint64_t length, bool writing) const {
        const bool touchesBad =
            badBytes > 0 && offset < badOffset + badBytes && offset + length > badOffset;
        return (touchesBad && (badFails || (writing && badFailsWrites))) ||
               offset + length > answersUpTo() || vanished();
    }
};

FakeStick g_stick;
std::string g_from;
bool g_pulled = false;  // --pulled-after: the loop device loses its size on vanishing
bool g_sizeTakenAway = false;
std::string g_stickPath;  // the file's path as the loop device names its backing file

// A loop device keeps its size whatever its file answers; an offset at the file's end leaves it
// none, as a pulled stick has. Done by a child: the kernel drains the device's requests first,
// and this process must be free to answer them.
void takeAwayTheLoopDevicesSize() {
    if (::fork() != 0) {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block")) {
        std::string backing;
        std::getline(std::ifstream(entry.path() / "loop" / "backing_file"), backing);
        if (backing != g_stickPath) {
            continue;
        }
        const int fd = ::open(("/dev/" + entry.path().filename().string()).c_str(), O_RDONLY);
        loop_info64 info{};
        if (fd >= 0 && ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
            info.lo_offset = g_stick.claimed;
            ::ioctl(fd, LOOP_SET_STATUS64, &info);
        }
    }
    ::_exit(0);
}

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
    if (g_stick.failsWithin(start, size, false)) {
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
    if (g_stick.writeDelayMicroseconds > 0) {
        ::usleep(g_stick.writeDelayMicroseconds);
    }
    if (g_stick.failsWithin(start, size, true)) {
        if (g_pulled && g_stick.vanished() && !g_sizeTakenAway) {
            g_sizeTakenAway = true;
            takeAwayTheLoopDevicesSize();
        }
        return -EIO;
    }
    g_stick.written += size;
    if (g_stick.dropWrites) {
        return static_cast<int>(size);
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
    if (g_stick.failFlush || g_stick.vanished()) {
        return -EIO;
    }
    ++g_stick.flushes;
    return 0;
}

int flushFile(const char*, fuse_file_info*) {
    return g_stick.vanished() ? -EIO : 0;
}

std::uint64_t numberOf(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? value : 0;
}

}  // namespace

// Takes the fault options at the front of the arguments; the number taken, or -1.
int takeFaults(int argc, char** argv) {
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        const std::string option = argv[at];
        const char* value = at + 1 < argc ? argv[at + 1] : "";
        if (option == "--drop-writes") {
            g_stick.dropWrites = true;
        } else if (option == "--fail-flush") {
            g_stick.failFlush = true;
        } else if (option == "--write-delay-us") {
            g_stick.writeDelayMicroseconds = static_cast<unsigned>(numberOf(value));
            ++at;
        } else if (option == "--vanish-after") {
            g_stick.vanishAfter = std::max<std::uint64_t>(numberOf(value), 1);
            ++at;
        } else if (option == "--pulled-after") {
            g_stick.vanishAfter = std::max<std::uint64_t>(numberOf(value), 1);
            g_pulled = true;
            ++at;
        } else if (option == "--vanish-after-flushes") {
            g_stick.vanishAfterFlushes =
                static_cast<unsigned>(std::max<std::uint64_t>(numberOf(value), 1));
            ++at;
        } else if (option == "--from") {
            g_from = value;
            ++at;
        } else if (option == "--shrink-after") {
            const std::string pair = value;
            const std::size_t colon = pair.find(':');
            if (colon == std::string::npos) {
                return -1;
            }
            g_stick.shrinkAfter =
                std::max<std::uint64_t>(numberOf(pair.substr(0, colon).c_str()), 1);
            g_stick.shrinkTo = numberOf(pair.substr(colon + 1).c_str());
            ++at;
        } else {
            return -1;
        }
    }
    return at - 1;
}

int main(int argc, char** argv) {
    const int faults = takeFaults(argc, argv);
    const int left = argc - (faults < 0 ? 0 : faults);
    if (faults < 0 || (left != 4 && left != 6 && left != 7)) {
        std::fprintf(stderr,
                     "usage: %s [--drop-writes] [--fail-flush] [--write-delay-us N] "
                     "[--vanish-after BYTES] [--pulled-after BYTES] [--vanish-after-flushes N] "
                     "[--shrink-after BYTES:TO] "
                     "[--from IMAGE] MOUNTPOINT "
                     "CLAIMED_BYTES "
                     "REAL_BYTES [BAD_OFFSET BAD_BYTES [flip|error|write-error]]\n",
                     argv[0]);
        return 64;
    }
    std::string program = argv[0];
    argv += faults;
    argc = left;
    g_stick.claimed = numberOf(argv[2]);
    const std::uint64_t real = numberOf(argv[3]);
    if (g_stick.claimed == 0 || real == 0 || real > g_stick.claimed) {
        std::fprintf(stderr, "the sizes are bytes, 0 < REAL <= CLAIMED\n");
        return 64;
    }
    g_stick.held.assign(real, 0);
    if (!g_from.empty()) {
        std::ifstream image(g_from, std::ios::binary);
        image.read(reinterpret_cast<char*>(g_stick.held.data()),
                   static_cast<std::streamsize>(real));
        if (image.bad() || !image.is_open()) {
            std::fprintf(stderr, "cannot read %s\n", g_from.c_str());
            return 64;
        }
    }
    if (argc >= 6) {
        g_stick.badOffset = numberOf(argv[4]);
        g_stick.badBytes = numberOf(argv[5]);
    }
    if (argc == 7) {
        g_stick.badFails = std::strcmp(argv[6], "error") == 0;
        g_stick.badFailsWrites = std::strcmp(argv[6], "write-error") == 0;
        if (!g_stick.badFails && !g_stick.badFailsWrites && std::strcmp(argv[6], "flip") != 0) {
            std::fprintf(stderr, "a bad range flips bytes or fails: flip, error or write-error\n");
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
    operations.flush = flushFile;

    // Foreground and single-threaded: the test owns this process and ends it by unmounting.
    std::string mountPoint = argv[1];
    g_stickPath = (std::filesystem::absolute(mountPoint) / (kFileName + 1)).lexically_normal();
    ::signal(SIGCHLD, SIG_IGN);
    std::vector<char*> arguments = {program.data(), mountPoint.data(), const_cast<char*>("-f"),
                                    const_cast<char*>("-s")};
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
