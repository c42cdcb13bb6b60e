// A slow stick for the runs under test, preloaded into clvra-format (LD_PRELOAD): an image
// file on it makes no holes, so its zeros are written, and every write takes as long as it
// would on a stick that writes CALVORA_SLOW_MEDIUM_BYTES_PER_SECOND (16 MiB/s by default). A
// signal can so reach a run in the middle of its zeros, however fast the machine's disks.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static double bytesPerSecond(void) {
    static double rate = 0.0;
    if (rate == 0.0) {
        const char* text = getenv("CALVORA_SLOW_MEDIUM_BYTES_PER_SECOND");
        const double given = text != NULL ? strtod(text, NULL) : 0.0;
        rate = given > 0.0 ? given : 16.0 * 1024 * 1024;
    }
    return rate;
}

static void takeTimeFor(uint64_t bytes) {
    const double seconds = (double)bytes / bytesPerSecond();
    struct timespec wait;
    wait.tv_sec = (time_t)seconds;
    wait.tv_nsec = (long)((seconds - (double)wait.tv_sec) * 1e9);
    // A signal cuts the wait short, as it would not cut a real write: wait out the rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t) = NULL;
    if (next == NULL) {
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    }
    takeTimeFor(count);
    return next(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    return pwrite(fd, buffer, count, offset);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static int (*next)(int, int, off_t, off_t) = NULL;
    if (next == NULL) {
        next = (int (*)(int, int, off_t, off_t))dlsym(RTLD_NEXT, "fallocate");
    }
    if ((mode & FALLOC_FL_PUNCH_HOLE) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    return fallocate(fd, mode, offset, length);
}
