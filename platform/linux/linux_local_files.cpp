/*
 * Local file operations built on POSIX calls: whole-file writes through an atomic replace, bounded
 * reads, existence tests, deletion, folder listing and creation, and marking an entry hidden.
 * Hiding depends on the file system: the volume type is read from the open entry, then either the
 * FAT attribute ioctls or the NTFS extended attribute are used. Paths arrive as string views and
 * are copied into strings so the system calls get a terminated name.
 */
#include "platform/linux/linux_local_files.h"

#include "platform/linux/profile_atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace calvora::platform::linux_os {

namespace {

// Not every kernel header names these.
constexpr long kExfatSuperMagic = 0x2011BAB0;
constexpr long kFuseSuperMagic = 0x65735546;  // ntfs-3g
constexpr long kNtfs3SuperMagic = 0x7366746e;
constexpr long kNtfsSuperMagic = 0x5346544e;
constexpr std::uint32_t kAttributeHidden = 0x02;  // FILE_ATTRIBUTE_HIDDEN, ATTR_HIDDEN
constexpr const char* kNtfsAttributeName = "system.ntfs_attrib";

// Owns a file descriptor and closes it on leaving scope, so every return in setHidden releases it.
// Copying is forbidden so that it has a single owner.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::string text(std::string_view path) {
    return std::string(path);
}

// Reads the attribute word first and ORs in the hidden bit, so the other attributes survive.
// Returns false if either ioctl fails, as it does on a driver that does not answer them.
bool setFatHidden(int fd) {
    std::uint32_t attributes = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
        return false;
    }
    attributes |= kAttributeHidden;
    return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
}

// The NTFS attribute word must come back exactly four bytes long; any other length, or no
// attribute at all, gives false before anything is written.
bool setNtfsHidden(const std::string& path) {
    std::uint32_t attributes = 0;
    if (::getxattr(path.c_str(), kNtfsAttributeName, &attributes, sizeof attributes) !=
        static_cast<ssize_t>(sizeof attributes)) {
        return false;
    }
    attributes |= kAttributeHidden;
    return ::setxattr(path.c_str(), kNtfsAttributeName, &attributes, sizeof attributes, 0) == 0;
}

}  // namespace

// Replaced as a whole, so a report is never left half written.
bool LinuxLocalFiles::writeFile(std::string_view path, std::string_view bytes) {
    return writeFileAtomically(text(path), bytes);
}

// Any outcome other than Read gives no value.
std::optional<std::string> LinuxLocalFiles::readFile(std::string_view path, std::size_t maxBytes) {
    FileText file = readSmallFile(text(path), maxBytes);
    if (file.outcome != ReadOutcome::Read) {
        return std::nullopt;
    }
    return std::move(file.text);
}

bool LinuxLocalFiles::fileExists(std::string_view path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a file counts and a dangling link does not.
    return ::stat(text(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool LinuxLocalFiles::deleteFile(std::string_view path) {
    struct stat status {};
    const std::string name = text(path);
    // lstat looks at the entry itself, so a symbolic link, even one to a folder, is removed as a
    // link and its target is left alone.
    if (::lstat(name.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    return ::unlink(name.c_str()) == 0;
}

std::optional<std::vector<FolderEntry>> LinuxLocalFiles::listFolder(std::string_view path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(text(path).c_str()), ::closedir);
    if (!folder) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW reports a link to a folder as a plain entry. An entry whose fstatat
        // fails is still listed, as not a folder.
        const bool isFolder =
            ::fstatat(::dirfd(folder.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode);
        entries.push_back({name, isFolder});
    }
    return entries;
}

bool LinuxLocalFiles::removeFolder(std::string_view path) {
    // rmdir removes only an empty folder.
    return ::rmdir(text(path).c_str()) == 0;
}

bool LinuxLocalFiles::createFolder(std::string_view path) {
    // Fails when the folder already exists or its parent is missing; the umask trims the 0755
    // mode.
    return ::mkdir(text(path).c_str(), 0755) == 0;
}

bool LinuxLocalFiles::folderExists(std::string_view path) {
    struct stat status {};
    return ::stat(text(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LinuxLocalFiles::setHidden(std::string_view path) {
    const std::string name = text(path);
    // O_RDONLY opens folders as well as files, so both can be hidden.
    Descriptor entry(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    struct statfs volume {};
    if (entry.fd < 0 || ::fstatfs(entry.fd, &volume) != 0) {
        return false;
    }
    switch (static_cast<long>(volume.f_type)) {
        case MSDOS_SUPER_MAGIC:
        case kExfatSuperMagic:  // newer exfat drivers answer the FAT attribute calls
            return setFatHidden(entry.fd);
        case kFuseSuperMagic:
        case kNtfs3SuperMagic:
        case kNtfsSuperMagic:
            return setNtfsHidden(name);
        default:
            return false;
    }
}

bool LinuxLocalFiles::folderWritable(std::string_view path) {
    // Creating entries in a folder needs both write and search permission; access checks these
    // against the real user id.
    return folderExists(path) && ::access(text(path).c_str(), W_OK | X_OK) == 0;
}

}  // namespace calvora::platform::linux_os
