// A preload for lab runs in the guest: the moment a program has written a new partition table's
// first sector (the 0x55AA mark at byte 510 of a whole disk's sector 0) it says so, by creating
// the file $CALVORA_LAB_HOLD, and holds until the disk has left the bus, at most a minute. The
// host pulls the stick in that pause, so it is gone between the table's write and its flush:
// the moment a stick pulled "during the partition table's write" is pulled at, every time.
// Everything else passes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

bool g_held = false;

// A whole disk's block device (its sysfs folder has no "partition" file).
bool isWholeDisk(int fd, dev_t& device) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return false;
    }
    device = status.st_rdev;
    const std::string sysfs =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    return ::access((sysfs + "/partition").c_str(), F_OK) != 0;
}

bool isTableSector(const void* buffer, size_t bytes, off_t offset) {
    const auto* sector = static_cast<const unsigned char*>(buffer);
    return offset == 0 && bytes >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
}

void holdUntilTheDiskHasGone(int fd, const void* buffer, size_t bytes, off_t offset) {
    const char* mark = std::getenv("CALVORA_LAB_HOLD");
    dev_t device = 0;
    if (g_held || mark == nullptr || !isTableSector(buffer, bytes, offset) ||
        !isWholeDisk(fd, device)) {
        return;
    }
    g_held = true;
    const int created = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (created >= 0) {
        ::close(created);
    }
    const std::string sysfs =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (int waited = 0; waited < 600 && ::access(sysfs.c_str(), F_OK) == 0; ++waited) {
        ::usleep(100000);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t bytes) {
    static const auto real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t written = real(fd, buffer, bytes);
    if (written > 0) {
        holdUntilTheDiskHasGone(fd, buffer, bytes, offset);
    }
    return written;
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t bytes, off_t offset) {
    static const auto real = reinterpret_cast<PwriteFunction>(::dlsym(RTLD_NEXT, "pwrite64"));
    const ssize_t written = real(fd, buffer, bytes, offset);
    if (written > 0) {
        holdUntilTheDiskHasGone(fd, buffer, bytes, offset);
    }
    return written;
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t bytes, off_t offset) {
    return pwrite64(fd, buffer, bytes, offset);
}
