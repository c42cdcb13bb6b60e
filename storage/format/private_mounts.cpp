/*
 * Mounts FAT, exFAT and NTFS volumes in fresh private folders under a base folder, with suid,
 * device nodes and programs refused, owned by a given uid and gid. mount probes the file system,
 * makes a folder, tries the kernel driver and falls back to a FUSE tool. That tool is looked up
 * only in the given directories and runs in the foreground as a child. keepsNothingExecutable
 * confirms the flags before a mount is recorded in m_mounts. release unmounts one mount, waits for
 * its FUSE daemon, flushes the device and removes the folder. Failures leave their text in
 * m_error.
 */
#include "storage/format/private_mounts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/linux/exec_arguments.h"
#include "storage/discovery/volume_probe.h"

namespace calvora::storage::format {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxMounts = 8;
constexpr auto kMountWait = 10s;
constexpr auto kPoll = 20ms;
constexpr std::uint32_t kCompressedAttribute = 0x800;  // FILE_ATTRIBUTE_COMPRESSED

// The drivers of a file system: the kernel's, then the FUSE tool's.
struct Drivers {
    const char* kernelType;
    const char* fuseTool;
};

// Takes the type names as the volume probe reports them. Any other type gets no drivers, and
// mountWith refuses the device.
std::optional<Drivers> driversOf(const std::string& probedType) {
    if (probedType == "vfat") {
        return Drivers{"vfat", "fusefat"};
    }
    if (probedType == "exfat") {
        return Drivers{"exfat", "mount.exfat-fuse"};
    }
    if (probedType == "ntfs") {
        return Drivers{"ntfs3", "ntfs-3g"};
    }
    return std::nullopt;
}

// Directories are searched in the given order and the first match wins. A directory or a file that
// cannot be executed is skipped, and an empty string means no match.
std::string toolPath(const std::string& name, const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        const std::string path = directory + "/" + name;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Whether a file system other than the parent's is mounted on the folder.
bool isMountPoint(const std::string& folder) {
    struct stat self {};
    struct stat parent {};
    // A folder that cannot be stat'ed, for example one already removed, counts as not a mount
    // point.
    return ::stat(folder.c_str(), &self) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// Waits for the process to end; false when it did not within the time.
bool reaped(pid_t pid, std::chrono::milliseconds within, int* status = nullptr) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        int local = 0;
        const pid_t done = ::waitpid(pid, &local, WNOHANG);
        // ECHILD means there is no such child left to wait for. That counts as ended, with a
        // status of 0.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status != nullptr) {
                *status = local;
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

// Writes what the volume's driver left in the device's cache, so the stick can be pulled.
void flushDevice(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::vector<std::string> trustedToolDirectories() {
    return {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
}

// Searches the fixed directory list, whereas canCompress searches the mounter's own directories.
bool ntfsCompressionAvailable() {
    return !toolPath("ntfs-3g", trustedToolDirectories()).empty();
}

PrivateMounter::PrivateMounter(MountOwner owner, std::string baseFolder,
                               std::vector<std::string> toolDirectories)
    : m_owner(owner),
      m_base(std::move(baseFolder)),
      m_toolDirectories(std::move(toolDirectories)) {}

PrivateMounter::~PrivateMounter() {
    unmountAll();
}

// Mounts are released newest first. A mount that fails to release is still dropped from the list,
// so the loop always ends.
void PrivateMounter::unmountAll() {
    while (!m_mounts.empty()) {
        release(m_mounts.back());
        m_mounts.pop_back();
    }
}

std::optional<std::string> PrivateMounter::folderOf(const std::string& devicePath) const {
    for (const Mount& mount : m_mounts) {
        if (mount.device == devicePath) {
            return mount.folder;
        }
    }
    return std::nullopt;
}

// A mount undone from outside is still released, so its FUSE daemon is reaped and its folder
// removed.
void PrivateMounter::forgetUnmounted() {
    for (auto it = m_mounts.begin(); it != m_mounts.end();) {
        if (isMountPoint(it->folder)) {
            ++it;
            continue;
        }
        release(*it);
        it = m_mounts.erase(it);
    }
}

bool PrivateMounter::keepsNothingExecutable(const Mount& mount) {
    constexpr unsigned long kWanted = ST_NOSUID | ST_NODEV | ST_NOEXEC;
    struct statvfs status {};
    if (::statvfs(mount.folder.c_str(), &status) == 0 && (status.f_flag & kWanted) == kWanted) {
        return true;
    }
    // A bind remount sets exactly the flags it is given. MS_RDONLY is repeated so that a read-only
    // mount stays read-only.
    const unsigned long readOnly = (status.f_flag & ST_RDONLY) != 0 ? MS_RDONLY : 0;
    if (::mount(nullptr, mount.folder.c_str(), nullptr,
                MS_REMOUNT | MS_BIND | MS_NOSUID | MS_NODEV | MS_NOEXEC | readOnly, nullptr) == 0 &&
        ::statvfs(mount.folder.c_str(), &status) == 0 && (status.f_flag & kWanted) == kWanted) {
        return true;
    }
    // The message is built before release, because release can change errno.
    const std::string why = mount.device +
                            " could not be mounted without suid, devices and "
                            "programs: " +
                            std::strerror(errno);
    // The mount is not recorded yet, so it is undone here and never returned.
    release(mount);
    m_error = why;
    return false;
}

bool PrivateMounter::canCompress() const {
    return !toolPath("ntfs-3g", m_toolDirectories).empty();
}

std::optional<std::string> PrivateMounter::mount(const std::string& devicePath) {
    // The same device asked for again gets its existing folder, with no second mount.
    if (std::optional<std::string> folder = folderOf(devicePath)) {
        return folder;
    }
    if (m_mounts.size() >= kMaxMounts) {
        m_error = "too many volumes mounted at once";
        return std::nullopt;
    }
    std::optional<Mount> made = mountWith(devicePath, false);
    if (!made || !keepsNothingExecutable(*made)) {
        return std::nullopt;
    }
    m_mounts.push_back(*made);
    return made->folder;
}

bool PrivateMounter::unmount(const std::string& devicePath) {
    auto it = std::find_if(m_mounts.begin(), m_mounts.end(),
                           [&](const Mount& mount) { return mount.device == devicePath; });
    if (it == m_mounts.end()) {
        m_error = devicePath + " was not mounted here";
        return false;
    }
    // A mount that cannot be released stays recorded, so unmountAll tries it again.
    const bool released = release(*it);
    if (released) {
        m_mounts.erase(it);
    }
    return released;
}

bool PrivateMounter::compress(const std::string& devicePath, bool enable) {
    // The attribute needs a mount of its own through ntfs-3g, so a device this mounter already
    // holds is refused.
    if (folderOf(devicePath)) {
        m_error = devicePath + " is mounted already";
        return false;
    }
    // The mount is forced through ntfs-3g, because this code reads system.ntfs_attrib_be through
    // it.
    std::optional<Mount> made = mountWith(devicePath, true);
    if (!made || !keepsNothingExecutable(*made)) {
        return false;
    }
    // The attribute as ntfs-3g shows it: the Windows file attributes, big-endian.
    unsigned char bytes[4] = {};
    // Example: the bytes 00 00 00 10 read as 0x10. Enabling compression gives 0x810, which is
    // written back as 00 00 08 10.
    bool done = ::getxattr(made->folder.c_str(), "system.ntfs_attrib_be", bytes, sizeof bytes) ==
                static_cast<ssize_t>(sizeof bytes);
    if (done) {
        std::uint32_t attributes = (std::uint32_t{bytes[0]} << 24) |
                                   (std::uint32_t{bytes[1]} << 16) |
                                   (std::uint32_t{bytes[2]} << 8) | bytes[3];
        attributes =
            enable ? attributes | kCompressedAttribute : attributes & ~kCompressedAttribute;
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<unsigned char>(attributes >> (24 - 8 * i));
        }
        done =
            ::setxattr(made->folder.c_str(), "system.ntfs_attrib_be", bytes, sizeof bytes, 0) == 0;
    }
    if (!done) {
        m_error =
            std::string("the root folder's attributes cannot be set: ") + std::strerror(errno);
    }
    // This temporary mount is recorded only when it cannot be released.
    const bool released = release(*made);
    if (!released) {
        m_mounts.push_back(*made);  // left for the next try, or the end
    }
    return done && released;
}

std::optional<std::string> PrivateMounter::newFolder() {
    // An existing base folder is accepted here and judged by the checks that follow.
    if (::mkdir(m_base.c_str(), 0711) != 0 && errno != EEXIST) {
        m_error = m_base + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Only a folder of this process's own that nobody else can change is used.
    struct stat status {};
    // lstat is used so that a symbolic link at the base fails the folder test.
    if (::lstat(m_base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
        m_error = m_base + " is not a folder of this program's own";
        return std::nullopt;
    }
    // Others pass through to the mount made for them, but cannot list what is there.
    if ((status.st_mode & 07777) != 0711 && ::chmod(m_base.c_str(), 0711) != 0) {
        m_error = m_base + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // mkdtemp replaces the X characters with unique ones and creates the folder, so parallel
    // mounts never share a folder.
    std::string pattern = m_base + "/mnt-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_error = m_base + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return pattern;
}

std::optional<PrivateMounter::Mount> PrivateMounter::mountWith(const std::string& devicePath,
                                                               bool ntfs3gOnly) {
    const std::optional<discovery::ProbedFileSystem> probed =
        discovery::probeFileSystem(devicePath);
    const std::optional<Drivers> drivers = probed ? driversOf(probed->type) : std::nullopt;
    // When ntfs3gOnly is set, only an NTFS volume passes, even though FAT and exFAT have drivers.
    if (!drivers || (ntfs3gOnly && probed->type != "ntfs")) {
        m_error = devicePath +
                  (ntfs3gOnly ? " holds no NTFS volume" : " holds no FAT, exFAT or NTFS volume");
        return std::nullopt;
    }
    std::optional<std::string> folder = newFolder();
    if (!folder) {
        return std::nullopt;
    }
    // umask=077 lets only the owner uid reach the volume's files.
    const std::string owner =
        "uid=" + std::to_string(m_owner.uid) + ",gid=" + std::to_string(m_owner.gid) + ",umask=077";
    Mount made{devicePath, *folder, -1};
    if (!ntfs3gOnly && kernelMount(devicePath, *folder, drivers->kernelType, owner)) {
        return made;
    }
    // kernelMount leaves m_error empty only when the kernel lacks the driver. Any other kernel
    // failure ends here with its own message, unless ntfs3gOnly is set.
    if (m_error.empty() || ntfs3gOnly) {
        made.fuseDaemon = fuseMount(devicePath, *folder, drivers->fuseTool, owner);
        if (made.fuseDaemon > 0) {
            return made;
        }
    }
    ::rmdir(folder->c_str());
    return std::nullopt;
}

bool PrivateMounter::kernelMount(const std::string& device, const std::string& folder,
                                 const std::string& type, const std::string& options) {
    // Cleared so that an ENODEV failure can be told apart by the empty text.
    m_error.clear();
    if (::mount(device.c_str(), folder.c_str(), type.c_str(), MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) == 0) {
        return true;
    }
    // No such driver in this kernel: the FUSE driver is tried (m_error stays empty).
    if (errno != ENODEV) {
        m_error = device + " cannot be mounted: " + std::strerror(errno);
    }
    return false;
}

pid_t PrivateMounter::fuseMount(const std::string& device, const std::string& folder,
                                const std::string& tool, const std::string& options) {
    const std::string path = toolPath(tool, m_toolDirectories);
    if (path.empty()) {
        m_error = "no driver for " + device + "'s file system: install " + tool;
        return -1;
    }
    // Each driver stays in the foreground, so this process knows when it has finished writing.
    std::vector<std::string> arguments{path};
    // allow_other lets the owner uid, rather than just this process, reach the FUSE mount.
    std::string all = "nosuid,nodev,noexec,allow_other," + options;
    if (tool == "ntfs-3g") {
        all += ",no_detach";
    } else if (tool == "fusefat") {
        all = "rw+,default_permissions," + all;
        arguments.emplace_back("-f");
    } else {
        arguments.emplace_back("-d");
    }
    arguments.insert(arguments.end(), {"-o", all, device, folder});
    std::vector<char*> argv = platform::linux_os::execArguments(arguments);
    // The tool gets only a fixed PATH and the C locale, nothing inherited.
    char pathVariable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    char* environment[] = {pathVariable, locale, nullptr};

    const pid_t child = ::fork();
    if (child < 0) {
        m_error = std::string("cannot start ") + tool + ": " + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        // Its own session, so a signal to the caller's terminal does not take the mount down.
        ::setsid();
        // Standard streams go to /dev/null and every other inherited descriptor is closed before
        // exec. If exec fails, the child exits with 127.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(null, fd);
        }
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execve(argv[0], argv.data(), environment);
        ::_exit(127);
    }
    // Polls for up to 10 s, every 20 ms. A mount appearing means success. A child that ends first
    // has failed, and is reaped here.
    const auto end = std::chrono::steady_clock::now() + kMountWait;
    while (std::chrono::steady_clock::now() < end) {
        if (isMountPoint(folder)) {
            return child;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            m_error = tool + " could not mount " + device;
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    ::kill(child, SIGTERM);
    reaped(child, 2000ms);
    ::umount2(folder.c_str(), MNT_DETACH);
    m_error = tool + " did not mount " + device + " in time";
    return -1;
}

bool PrivateMounter::release(const Mount& mount) {
    bool unmounted = false;
    // Up to 50 tries 20 ms apart, about a second in all, and only while the folder is busy. EINVAL
    // means the folder is no longer a mount point, which counts as unmounted.
    for (int attempt = 0; attempt < 50 && !unmounted; ++attempt) {
        unmounted = ::umount2(mount.folder.c_str(), UMOUNT_NOFOLLOW) == 0 || errno == EINVAL;
        if (!unmounted && errno != EBUSY) {
            break;
        }
        if (!unmounted) {
            std::this_thread::sleep_for(kPoll);
        }
    }
    if (!unmounted) {
        m_error = mount.folder + " cannot be unmounted: " + std::strerror(errno);
        return false;
    }
    // After the unmount, the FUSE daemon gets 10 s to finish its writes and exit, then SIGTERM and
    // 2 s more.
    if (mount.fuseDaemon > 0 && !reaped(mount.fuseDaemon, 10000ms)) {
        ::kill(mount.fuseDaemon, SIGTERM);
        reaped(mount.fuseDaemon, 2000ms);
    }
    // The flush comes after the daemon has ended, so its last writes are already in the device's
    // cache.
    flushDevice(mount.device);
    ::rmdir(mount.folder.c_str());
    return true;
}

}  // namespace calvora::storage::format
