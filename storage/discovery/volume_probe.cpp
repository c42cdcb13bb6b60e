/*
 * Identifies the file system on a device with libblkid's superblock probing and returns its type,
 * version, label and UUID, or nothing when there is none. probeFileSystem opens a path and defers
 * to probeFileSystemAt, which works on any open descriptor. The remaining two functions map the
 * probed type to the name Windows shows and say which types may be formatted.
 */
#include "storage/discovery/volume_probe.h"
#include "platform/linux/text_encoding.h"

#include <blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include "storage/discovery/buffered_reads.h"

namespace calvora::storage::discovery {
namespace {

std::string lookup(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    std::size_t length = 0;
    // A value that is missing or null reads as an empty string.
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr) {
        return {};
    }
    std::string text(value, length);
    // libblkid's reported length can count the terminating NUL, so trailing NULs are stripped to
    // keep comparisons such as type == "vfat" exact.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::optional<ProbedFileSystem> probeFileSystem(const std::string& path, std::uint64_t bytes) {
    // O_NONBLOCK: a CD drive or card reader without a medium answers at once.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The descriptor is closed on both paths, and the result does not depend on it staying open.
    std::optional<ProbedFileSystem> result = probeFileSystemAt(fd, bytes);
    ::close(fd);
    return result;
}

std::optional<ProbedFileSystem> probeFileSystemAt(int fd, std::uint64_t bytes) {
    const BufferedReads buffered(fd);
    std::optional<ProbedFileSystem> result;
    blkid_probe probe = blkid_new_probe();
    if (probe != nullptr &&
        blkid_probe_set_device(probe, fd, 0, static_cast<blkid_loff_t>(bytes)) == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE |
                                                     BLKID_SUBLKS_VERSION | BLKID_SUBLKS_UUID);
        // Ambivalent answers (two signatures) count as no file system, like a RAW volume.
        if (blkid_do_safeprobe(probe) == 0) {
            ProbedFileSystem probed;
            probed.type = lookup(probe, "TYPE");
            probed.version = lookup(probe, "VERSION");
            probed.label = lookup(probe, "LABEL");
            probed.uuid = lookup(probe, "UUID");
            // A probe that succeeds but reports no TYPE still yields nothing, so callers can rely
            // on type being non-empty.
            if (!probed.type.empty()) {
                result = std::move(probed);
            }
        }
    }
    // The probe is freed whether or not set_device or the probe succeeded.
    if (probe != nullptr) {
        blkid_free_probe(probe);
    }
    return result;
}

std::u16string windowsFileSystemName(const ProbedFileSystem& probed) {
    if (probed.type == "vfat") {
        // Only the "FAT32" version names FAT32; every other vfat version, FAT12 and FAT16 among
        // them, shows as "FAT".
        return probed.version == "FAT32" ? u"FAT32" : u"FAT";
    }
    if (probed.type == "exfat") {
        return u"exFAT";
    }
    if (probed.type == "ntfs") {
        return u"NTFS";
    }
    // Other types pass through unchanged, only converted to UTF-16: "ext4" shows as "ext4".
    return platform::linux_os::utf8ToUtf16(probed.type);
}

bool isFormattableFileSystem(std::string_view type) {
    return type == "vfat" || type == "exfat" || type == "ntfs";
}

}  // namespace calvora::storage::discovery
