/*
 * Decides, for the user this service acts for, which drives count as theirs. It checks whether
 * they may write a path, using a forked child that takes on their ids. It checks whether a loop
 * device's backing file is one they may write, and who mounted a given mount. typeForCaller only
 * lowers a Removable or RamDisk type to Fixed. It reaches the loop check through a callback, so
 * that check runs only when a loop device would otherwise be offered as removable.
 */
#include "storage/service/caller_rules.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/loop.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

#include "storage/discovery/mount_table.h"

namespace calvora::storage::service {
using platform::DriveTypeCode;

namespace {

// The user's groups as getgrouplist lists them, which includes the primary gid; a uid with no
// passwd entry gets its gid alone.
std::vector<gid_t> groupsOf(const format::MountOwner& user) {
    const passwd* entry = ::getpwuid(user.uid);
    if (entry == nullptr) {
        return {user.gid};
    }
    // Room for 64 first; when the user has more, getgrouplist fails and sets count to the real
    // size, so the vector is grown and the call repeated.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry->pw_name, user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(entry->pw_name, user.gid, groups.data(), &count);
    }
    // Trimmed to the number filled in, e.g. a user in 3 groups leaves 3 entries, not 64.
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

// The value of key= in a comma-separated option list.
std::optional<uid_t> numberOption(const std::string& options, const std::string& key) {
    std::size_t start = 0;
    // `<=` lets the last field, which ends at the string's end, be read. Example:
    // "rw,user_id=1000,group_id=1000" with key "user_id=" matches the second field and gives 1000.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos) {
            end = options.size();
        }
        const std::string_view option(options.data() + start, end - start);
        if (option.starts_with(key)) {
            uid_t value = 0;
            const char* first = option.data() + key.size();
            const char* last = option.data() + option.size();
            auto [stop, error] = std::from_chars(first, last, value);
            // The whole rest of the field must be digits: "user_id=" alone or "user_id=10x" is
            // passed over and later fields are still searched.
            if (error == std::errc() && stop == last && first != last) {
                return value;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// True when the kernel would let the user open path for writing, judged with their uid, gid and
// groups; for root the check runs in this process.
bool userMayWrite(const std::string& path, const format::MountOwner& user) {
    if (user.uid == 0) {
        return ::access(path.c_str(), W_OK) == 0;
    }
    // The group list is gathered in the parent, so the child does no lookups.
    const std::vector<gid_t> groups = groupsOf(user);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    // Groups, then gid, then uid: once the uid is no longer root, groups and gid can no longer be
    // changed. The child answers only through its exit status.
    if (child == 0) {
        // Only calls that are safe after fork(): the ids, then the kernel's own judgement.
        const bool became = ::setgroups(groups.size(), groups.data()) == 0 &&
                            ::setresgid(user.gid, user.gid, user.gid) == 0 &&
                            ::setresuid(user.uid, user.uid, user.uid) == 0;
        ::_exit(became && ::access(path.c_str(), W_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure counts as not writable.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Only a normal exit with status 0 means writable; a failed id switch or a killed child gives
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when the loop device is bound to a regular file, that file is still the one the loop was
// set up on, and the user may write it.
bool loopIsTheUsers(const std::string& loopDevice, const format::MountOwner& user) {
    const int fd = ::open(loopDevice.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    loop_info64 info{};
    // The status ioctl fails on a loop device with nothing bound, so an unbound loop belongs to
    // nobody.
    const bool bound = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    ::close(fd);
    if (!bound) {
        return false;
    }
    std::string file(reinterpret_cast<const char*>(info.lo_file_name),
                     ::strnlen(reinterpret_cast<const char*>(info.lo_file_name), LO_NAME_SIZE));
    // The kernel keeps the first 63 bytes of the name; sysfs has it whole.
    std::ifstream whole("/sys/block/" + loopDevice.substr(loopDevice.rfind('/') + 1) +
                        "/loop/backing_file");
    std::string fromSysfs;
    // The sysfs name is used only when it extends the ioctl's name, so a differing sysfs reading
    // never replaces it.
    if (std::getline(whole, fromSysfs) && fromSysfs.starts_with(file)) {
        file = fromSysfs;
    }
    struct stat backing {};
    // Inode and device must match what the loop driver recorded, so another file now at that path
    // is not taken for the backing file.
    if (file.empty() || ::stat(file.c_str(), &backing) != 0 || !S_ISREG(backing.st_mode) ||
        backing.st_ino != info.lo_inode || backing.st_dev != static_cast<dev_t>(info.lo_device)) {
        return false;
    }
    return userMayWrite(file, user);
}

// The type the caller is shown. Types other than Removable and RamDisk pass unchanged. A RAM
// device, or one built on other devices (slaves on it or on its disk), is shown as Fixed, as is a
// loop device the caller doesn't own.
platform::DriveTypeCode typeForCaller(const discovery::BlockDevice& device,
                                      const discovery::BlockDevice& disk,
                                      platform::DriveTypeCode tableType,
                                      const std::function<bool()>& ownsLoop) {
    if (tableType != platform::DriveTypeCode::Removable &&
        tableType != platform::DriveTypeCode::RamDisk) {
        return tableType;
    }
    if (device.isRam || !disk.slaves.empty() || !device.slaves.empty()) {
        return platform::DriveTypeCode::Fixed;
    }
    // ownsLoop is called only here, after the cheaper tests, and only for a loop device.
    if (device.isLoop && !ownsLoop()) {
        return platform::DriveTypeCode::Fixed;
    }
    return tableType;
}

// The uid owning a mount: the caller for anything at or below privateBase, else a FUSE mount's
// user_id= option, else the user named right under /media/ or /run/media/, else 0.
uid_t mounterOf(const discovery::MountEntry& mount, const std::string& privateBase, uid_t caller) {
    if (discovery::isAtOrBelow(mount.mountPoint, privateBase)) {
        return caller;
    }
    if (mount.fsType.starts_with("fuse")) {
        if (std::optional<uid_t> user = numberOption(mount.superOptions, "user_id=")) {
            return *user;
        }
    }
    // Example: "/run/media/u1/STICK" gives the name "u1"; "/media/STICK" has no further slash and
    // is skipped.
    for (const std::string prefix : {"/media/", "/run/media/"}) {
        if (!mount.mountPoint.starts_with(prefix)) {
            continue;
        }
        const std::size_t end = mount.mountPoint.find('/', prefix.size());
        if (end == std::string::npos) {
            continue;
        }
        const std::string name = mount.mountPoint.substr(prefix.size(), end - prefix.size());
        if (const passwd* entry = ::getpwnam(name.c_str())) {
            return entry->pw_uid;
        }
    }
    return 0;
}

}  // namespace calvora::storage::service
