#include "storage/discovery/drive_table.h"
#include "platform/linux/text_encoding.h"

#include "platform/ascii_case.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "storage/discovery/device_holders.h"
#include "storage/discovery/fs_space.h"
#include "storage/discovery/libudev_database.h"
#include "storage/discovery/volume_id.h"
#include "storage/discovery/volume_probe.h"

namespace calvora::storage::discovery {
namespace fs = std::filesystem;
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string deviceNumberOf(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

AttachResult attachedAt(const platform::DriveRoot& root) {
    return {root, root.letter(), {}};
}

}  // namespace

DriveTable::DriveTable(DriveTablePaths paths, DriveTableScope scope,
                       std::shared_ptr<UdevDatabase> udev, std::shared_ptr<VolumeReader> reader)
    : m_paths(std::move(paths)),
      m_scope(scope),
      m_udev(udev ? std::move(udev) : std::make_shared<LibudevDatabase>()),
      m_reader(reader ? std::move(reader) : std::make_shared<LinuxVolumeReader>()) {
    refresh();
}

std::optional<UdevRecord> DriveTable::udevRecordOf(const VolumeCandidate& volume) const {
    if (volume.isImageFile) {
        return std::nullopt;
    }
    for (const BlockDevice& device : m_blocks) {
        if (device.name == volume.blockName) {
            return m_udev->record(device.devNumber);
        }
    }
    return std::nullopt;
}

std::vector<MountEntry> DriveTable::readMounts() const {
    std::vector<MountEntry> mounts = parseMountInfo(readFile(m_paths.mountInfo));
    // "/dev/mapper/x" and "/dev/disk/by-label/y" name a device node through a link.
    for (MountEntry& mount : mounts) {
        if (mount.source.rfind("/dev/", 0) == 0) {
            std::error_code error;
            fs::path resolved = fs::canonical(mount.source, error);
            if (!error) {
                mount.source = resolved.string();
            }
        }
    }
    return mounts;
}

SystemHints DriveTable::readSystemHints() const {
    SystemHints hints;
    hints.configuredDevices = configuredDevices(readFile(m_paths.fstab), 0, m_paths.devRoot);
    for (const std::string& name :
         configuredDevices(readFile(m_paths.crypttab), 1, m_paths.devRoot)) {
        hints.configuredDevices.push_back(name);
    }
    std::error_code error;
    for (const fs::directory_entry& fileSystem :
         fs::directory_iterator(fs::path(m_paths.sysRoot) / "fs" / "btrfs", error)) {
        std::vector<std::string> devices;
        std::error_code listError;
        for (const fs::directory_entry& device :
             fs::directory_iterator(fileSystem.path() / "devices", listError)) {
            devices.push_back(device.path().filename().string());
        }
        if (devices.size() > 1) {
            hints.btrfsDevices.push_back(std::move(devices));
        }
    }
    // A ZFS data set at a system mount point: its pool's devices carry the pool's name as
    // their label (only looked for then, as it opens every device).
    for (const MountEntry& mount : m_mounts) {
        if (mount.fsType != "zfs" || !isSystemMountPoint(mount.mountPoint)) {
            continue;
        }
        const std::string pool = mount.source.substr(0, mount.source.find('/'));
        if (hints.zfsPools.count(pool) != 0) {
            continue;
        }
        std::vector<std::string>& members = hints.zfsPools[pool];
        for (const BlockDevice& device : m_blocks) {
            const std::optional<ProbedFileSystem> probed =
                probeFileSystem(m_paths.devRoot + "/" + device.name);
            if (probed && probed->type == "zfs_member" && probed->label == pool) {
                members.push_back(device.name);
            }
        }
    }
    return hints;
}

std::string DriveTable::diskOf(const std::vector<BlockDevice>& blocks,
                               const std::string& blockName) {
    for (const BlockDevice& device : blocks) {
        if (device.name == blockName) {
            return device.disk;
        }
    }
    return blockName;
}

DriveTable::ScanHold::ScanHold(DriveTable& table, From from) : m_table(table) {
    if (m_table.m_holds++ == 0) {
        m_table.m_scannedWhileHeld = from == From::LastScan;
    }
}

DriveTable::ScanHold::~ScanHold() {
    --m_table.m_holds;
}

void DriveTable::rescanForQuery() {
    if (m_holds == 0 || !m_scannedWhileHeld) {
        refresh();
    }
}

void DriveTable::refresh() {
    m_scannedWhileHeld = m_holds > 0;
    m_contents.clear();
    m_foundUnheld.clear();
    m_blocks = scanBlockDevices(m_paths.sysRoot);
    ++m_scanCount;
    rereadMounts();
}

void DriveTable::freshMountsForRelease() {
    // What is mounted now decides what is unmounted; the devices are those of the hold's scan.
    if (m_holds == 0 || !m_scannedWhileHeld) {
        refresh();
    } else {
        rereadMounts();
    }
}

void DriveTable::rereadMounts() {
    m_mounts = readMounts();
    m_scan =
        findVolumes(m_blocks, m_mounts, parseSwaps(readFile(m_paths.swaps)), readSystemHints());
    assignLetters();
}

void DriveTable::assignLetters() {
    std::vector<VolumeCandidate> present;
    if (m_scope == DriveTableScope::EveryVolume) {
        present = m_scan.volumes;
    }
    std::vector<Attached> stillAttached;
    for (const Attached& attached : m_attached) {
        // A device the scan lists now (its partitions went away) is no longer attached.
        if (attached.isBlockDevice &&
            std::any_of(present.begin(), present.end(), [&](const VolumeCandidate& v) {
                return v.blockName == attached.blockName;
            })) {
            continue;
        }
        std::optional<VolumeCandidate> volume = attachedVolume(attached);
        if (volume) {
            present.push_back(std::move(*volume));
            stillAttached.push_back(attached);
        }
    }
    m_attached = std::move(stillAttached);

    std::vector<DriveLetters::Request> requests;
    for (const VolumeCandidate& volume : present) {
        requests.push_back({volume.key, volume.isFloppy});
    }
    std::map<std::string, char> letters = m_letters.assign(requests);
    m_drives.clear();
    for (VolumeCandidate& volume : present) {
        auto it = letters.find(volume.key);
        // A volume that found no free letter stays, reached by its volume path.
        m_drives.push_back(Drive{it != letters.end() ? it->second : '\0', std::move(volume)});
    }
    std::stable_sort(m_drives.begin(), m_drives.end(), [](const Drive& a, const Drive& b) {
        return a.letter != 0 && (b.letter == 0 || a.letter < b.letter);
    });
    // A volume path given to a volume that has gone is gone with it.
    std::erase_if(m_movedVolumeIds, [&](const auto& moved) {
        return std::none_of(m_drives.begin(), m_drives.end(),
                            [&](const Drive& drive) { return drive.volume.key == moved.second; });
    });
}

std::optional<VolumeCandidate> DriveTable::attachedVolume(const Attached& attached) const {
    if (attached.isBlockDevice) {
        for (const BlockDevice& device : m_blocks) {
            if (device.name == attached.blockName) {
                VolumeCandidate volume = blockVolume(device, m_blocks, m_mounts, m_scan);
                if (volume.isSystem) {
                    return std::nullopt;
                }
                volume.key = attached.key;
                return volume;
            }
        }
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(attached.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        m_scan.systemFiles.count(attached.path) != 0) {
        return std::nullopt;
    }
    VolumeCandidate volume;
    volume.key = attached.key;
    volume.volumeId =
        volumeIdOf("file:" + deviceNumberOf(info.st_dev) + ":" + std::to_string(info.st_ino));
    volume.path = attached.path;
    volume.isImageFile = true;
    volume.type = platform::DriveTypeCode::Removable;
    volume.sizeBytes = static_cast<std::uint64_t>(info.st_size);
    return volume;
}

AttachResult DriveTable::attach(const std::string& path) {
    rescanForQuery();
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    struct stat info {};
    if (path.empty() || error || ::stat(canonical.c_str(), &info) != 0) {
        return {{}, 0, "No such device or image file: " + path};
    }
    Attached attached;
    attached.path = canonical.string();
    if (S_ISBLK(info.st_mode)) {
        std::string number = deviceNumberOf(info.st_rdev);
        auto device = std::find_if(m_blocks.begin(), m_blocks.end(),
                                   [&](const BlockDevice& d) { return d.devNumber == number; });
        if (device == m_blocks.end()) {
            return {{}, 0, "The kernel does not list this block device: " + path};
        }
        for (const Drive& drive : m_drives) {
            if (drive.volume.blockName == device->name) {
                if (drive.volume.isSystem) {
                    break;
                }
                return attachedAt(toDevice(drive).root());
            }
        }
        if (m_scan.systemDevices.count(device->name) != 0 ||
            (!device->isPartition && m_scan.systemDisks.count(device->name) != 0)) {
            return {{}, 0, path + " holds the running system and is never formatted"};
        }
        attached.isBlockDevice = true;
        attached.blockName = device->name;
    } else if (S_ISREG(info.st_mode)) {
        if (m_scan.systemFiles.count(attached.path) != 0) {
            return {{}, 0, path + " is in use by the running system and is never formatted"};
        }
        for (const Drive& drive : m_drives) {
            const BlockDevice* loop = nullptr;
            for (const BlockDevice& device : m_blocks) {
                if (device.name == drive.volume.blockName && device.isLoop) {
                    loop = &device;
                }
            }
            if (drive.volume.path == attached.path ||
                (loop != nullptr && loop->backingFile == attached.path)) {
                return attachedAt(toDevice(drive).root());
            }
        }
    } else {
        return {{}, 0, path + " is neither a block device nor an image file"};
    }
    attached.key = "attached:" + attached.path;
    m_attached.push_back(attached);
    assignLetters();
    for (const Drive& drive : m_drives) {
        if (drive.volume.key == attached.key) {
            return attachedAt(toDevice(drive).root());
        }
    }
    return {{}, 0, "No such device or image file: " + path};
}

std::vector<VolumeDevice> DriveTable::drives() const {
    std::vector<VolumeDevice> devices;
    for (const Drive& drive : m_drives) {
        devices.push_back(toDevice(drive));
    }
    return devices;
}

const DriveTable::Drive* DriveTable::find(const platform::DriveRoot& root) const {
    if (root.letter() != 0) {
        for (const Drive& drive : m_drives) {
            if (drive.letter == root.letter()) {
                return &drive;
            }
        }
        return nullptr;
    }
    if (root.volumeId().empty()) {
        return nullptr;
    }
    const auto moved = m_movedVolumeIds.find(root.volumeId());
    for (const Drive& drive : m_drives) {
        if (moved != m_movedVolumeIds.end() ? drive.volume.key == moved->second
                                            : drive.volume.volumeId == root.volumeId()) {
            return &drive;
        }
    }
    return nullptr;
}

std::uint32_t DriveTable::logicalDrives() {
    rescanForQuery();
    std::uint32_t mask = 0;
    for (const Drive& drive : m_drives) {
        if (drive.letter != 0) {
            mask |= 1u << (drive.letter - 'A');
        }
    }
    return mask;
}

platform::DriveTypeCode DriveTable::driveType(std::string_view root) {
    const std::optional<platform::DriveRoot> parsed = platform::DriveRoot::parse(root);
    const Drive* drive = parsed ? find(*parsed) : nullptr;
    return drive ? drive->volume.type : platform::DriveTypeCode::NoRootDir;
}

std::optional<platform::VolumeInformation> DriveTable::volumeInformation(std::u16string_view root) {
    const std::optional<platform::DriveRoot> parsed = platform::DriveRoot::parse(root);
    if (!parsed) {
        return std::nullopt;
    }
    rescanForQuery();
    const Drive* drive = find(*parsed);
    if (drive == nullptr) {
        return std::nullopt;
    }
    const VolumeCandidate& volume = drive->volume;
    if (volume.path.empty()) {
        std::string name = volume.mountFsType;
        if (name.rfind("fuse.", 0) == 0) {
            name = name.substr(5);
        }
        return platform::VolumeInformation{u"", platform::linux_os::utf8ToUtf16(name)};
    }
    // No medium: answer at once, without opening the device.
    if (volume.sizeBytes == 0) {
        return std::nullopt;
    }
    const VolumeContents& contents = contentsOf(volume);
    std::optional<ProbedFileSystem> probed = contents.fileSystem;
    // Who may not read the device still has what udev found on it.
    if (contents.readDenied) {
        if (std::optional<UdevRecord> record = udevRecordOf(volume)) {
            probed = udevFileSystem(*record);
        }
    }
    if (!probed) {
        return std::nullopt;
    }
    return platform::VolumeInformation{platform::linux_os::utf8ToUtf16(probed->label),
                                       windowsFileSystemName(*probed)};
}

std::int64_t DriveTable::size(const platform::DriveRoot& root, bool free) {
    if (root.empty()) {
        return -1;
    }
    rescanForQuery();
    const Drive* drive = find(root);
    if (drive == nullptr) {
        return -1;
    }
    const VolumeCandidate& volume = drive->volume;
    if (!sizeFromMedium(volume)) {
        struct statvfs info {};
        if (::statvfs(volume.mountPoints.front().c_str(), &info) != 0) {
            return -1;
        }
        // What Windows reports for the caller: the free bytes a user may write.
        auto blocks = free ? info.f_bavail : info.f_blocks;
        return static_cast<std::int64_t>(blocks) * static_cast<std::int64_t>(info.f_frsize);
    }
    if (volume.path.empty() || volume.sizeBytes == 0) {
        return -1;
    }
    const VolumeContents& contents = contentsOf(volume);
    // Who may not read the device has its size from sysfs for a volume udev found formatted:
    // the file system's own total is near it; the free bytes stay unknown.
    if (contents.readDenied) {
        const std::optional<UdevRecord> record = udevRecordOf(volume);
        if (free || !record || !isFormattableFileSystem(udevValue(*record, "ID_FS_TYPE"))) {
            return -1;
        }
        return static_cast<std::int64_t>(volume.sizeBytes);
    }
    // Only a volume that libblkid recognises was read for its space (see LinuxVolumeReader).
    if (!contents.space) {
        return -1;
    }
    return free ? contents.space->freeBytes : contents.space->totalBytes;
}

bool DriveTable::sizeFromMedium(const VolumeCandidate& volume) const {
    if (volume.mountPoints.empty()) {
        return true;
    }
    return std::any_of(m_blocks.begin(), m_blocks.end(), [&](const BlockDevice& device) {
        return device.name == volume.blockName && !device.isPartition && device.hasPartitions;
    });
}

const VolumeContents& DriveTable::contentsOf(const VolumeCandidate& volume) {
    auto known = m_contents.find(volume.path);
    if (known == m_contents.end()) {
        ++m_mediumReadCount;
        known = m_contents
                    .emplace(volume.path, m_reader->contentsOf(volume.path, sizeFromMedium(volume)))
                    .first;
    }
    return known->second;
}

VolumeFacts DriveTable::volumeFacts(const platform::DriveRoot& root) {
    // The three answers from one scan of the machine and one read of the volume's medium.
    const ScanHold oneScan(*this);
    VolumeFacts facts;
    facts.information = volumeInformation(root.text16());
    facts.totalBytes = size(root, false);
    facts.freeBytes = size(root, true);
    return facts;
}

std::int64_t DriveTable::totalBytes(int driveNumber) {
    return size(platform::DriveRoot::ofDriveNumber(driveNumber), false);
}

std::int64_t DriveTable::freeBytes(int driveNumber) {
    return size(platform::DriveRoot::ofDriveNumber(driveNumber), true);
}

std::int64_t DriveTable::totalBytesOfRoot(std::u16string_view root) {
    return size(platform::DriveRoot::parse(root).value_or(platform::DriveRoot()), false);
}

std::int64_t DriveTable::freeBytesOfRoot(std::u16string_view root) {
    return size(platform::DriveRoot::parse(root).value_or(platform::DriveRoot()), true);
}

bool DriveTable::openExclusive(std::u16string_view devicePath) {
    // "\\.\E:", or "\\?\Volume{id}"
    std::optional<platform::DriveRoot> root;
    if (devicePath.size() == 6 && devicePath.substr(0, 4) == u"\\\\.\\" && devicePath[5] == u':') {
        root = platform::DriveRoot::parse(devicePath.substr(4));
    } else if (devicePath.starts_with(u"\\\\?\\") && !devicePath.ends_with(u"\\")) {
        root = platform::DriveRoot::parse(devicePath);
    }
    if (!root) {
        return false;
    }
    // The engine's drive check: what the media hold stays known unless a volume is unmounted.
    const ExclusiveUse use = releaseVolume(*root);
    // A write-protected medium opens for writing as on Windows, where only the writes fail:
    // the format library then says the medium is write-protected, which "in use" is not.
    return use == ExclusiveUse::Granted || use == ExclusiveUse::ReadOnly;
}

VolumeDevice DriveTable::toDevice(const Drive& drive) {
    const VolumeCandidate& v = drive.volume;
    VolumeDevice device{drive.letter, v.path,        v.isImageFile,
                        v.type,       v.mountPoints, v.isSystem,
                        v.key,        v.sizeBytes,   v.onSystemDisk || v.isSystem,
                        v.volumeId};
    return device;
}

std::optional<VolumeDevice> DriveTable::deviceFor(const platform::DriveRoot& root) {
    rescanForQuery();
    const Drive* drive = find(root);
    if (drive == nullptr) {
        return std::nullopt;
    }
    return toDevice(*drive);
}

bool DriveTable::backsLoopDevice(const std::string& file) const {
    return std::any_of(m_blocks.begin(), m_blocks.end(), [&](const BlockDevice& device) {
        return device.isLoop && device.backingFile == file;
    });
}

HeldTarget DriveTable::heldTarget(const VolumeCandidate& volume) const {
    HeldTarget target;
    struct stat own {};
    if (::stat(volume.path.c_str(), &own) != 0) {
        return target;
    }
    if (volume.isImageFile) {
        target.isFile = true;
        target.fileDevice = own.st_dev;
        target.fileInode = own.st_ino;
        return target;
    }
    target.devices.push_back(own.st_rdev);
    // A program on the whole disk, or on one of this disk's partitions, holds it too.
    for (const BlockDevice& device : m_blocks) {
        bool related = (device.isPartition && device.disk == volume.blockName) ||
                       (!device.isPartition && device.name != volume.blockName &&
                        std::any_of(m_blocks.begin(), m_blocks.end(), [&](const BlockDevice& b) {
                            return b.name == volume.blockName && b.disk == device.name;
                        }));
        struct stat node {};
        if (related && ::stat(("/dev/" + device.name).c_str(), &node) == 0) {
            target.devices.push_back(node.st_rdev);
        }
    }
    return target;
}

bool DriveTable::heldByOtherProcess(const VolumeCandidate& volume, bool skipFuseServers) {
    const HeldTarget target = heldTarget(volume);
    if (!target.isFile && target.devices.empty()) {
        return false;
    }
    // udev, udisks or another program's blkid probe opens a device for a moment (a fresh
    // medium, a scan of all drives); only a holder that stays is a user of the volume.
    ++m_holderLookCount;
    constexpr int kLooks = 20;
    for (int look = 1; hasOtherHolder(m_paths.procRoot, target, skipFuseServers); ++look) {
        if (look == kLooks) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

namespace {

ExclusiveUse outcomeOfOpenError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return ExclusiveUse::NoPermission;
        case EROFS:
            return ExclusiveUse::ReadOnly;
        default:
            return ExclusiveUse::InUse;
    }
}

// Opens the device alone, as the format will; a FUSE daemon lets go of the device a moment
// after its unmount, so a busy device is asked again for a while then. The claim O_EXCL makes
// does not depend on the access mode; read-only, its close does not wake udev's watch of the
// device (a write access was asked of the permissions before).
ExclusiveUse tryExclusiveOpen(const std::string& path, int attempts) {
    for (int attempt = 1;; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return ExclusiveUse::Granted;
        }
        if (errno != EBUSY || attempt >= attempts) {
            return outcomeOfOpenError(errno);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Whether this process may write the device at all, asked of the permissions alone: an open
// for writing would wake udev's watch of the device.
ExclusiveUse writeAccess(const std::string& path, bool readOnlyMedium) {
    if (readOnlyMedium) {
        return ExclusiveUse::ReadOnly;
    }
    return ::access(path.c_str(), W_OK) == 0 ? ExclusiveUse::Granted : outcomeOfOpenError(errno);
}

}  // namespace

ExclusiveUse DriveTable::releaseForExclusiveUse(const platform::DriveRoot& root) {
    // The format library's release, which its writes follow: the media are read again after.
    m_contents.clear();
    return releaseVolume(root);
}

ExclusiveUse DriveTable::releaseVolume(const platform::DriveRoot& root) {
    freshMountsForRelease();
    const Drive* drive = find(root);
    if (drive == nullptr || drive->volume.isSystem || drive->volume.onSystemDisk ||
        drive->volume.path.empty()) {
        return ExclusiveUse::Refused;
    }
    VolumeCandidate volume = drive->volume;
    if (volume.isImageFile) {
        if (ExclusiveUse access = writeAccess(volume.path, false);
            access != ExclusiveUse::Granted) {
            return access;
        }
        return backsLoopDevice(volume.path) || heldByOtherProcess(volume, false)
                   ? ExclusiveUse::InUse
                   : ExclusiveUse::Granted;
    }
    return releaseBlockVolume(volume);
}

ExclusiveUse DriveTable::releaseWholeDisk(const platform::DriveRoot& root) {
    m_contents.clear();
    freshMountsForRelease();
    const Drive* drive = find(root);
    if (drive == nullptr || drive->volume.isSystem || drive->volume.onSystemDisk ||
        drive->volume.isImageFile || drive->volume.blockName.empty()) {
        return ExclusiveUse::Refused;
    }
    const std::string diskName = diskOf(m_blocks, drive->volume.blockName);
    for (const BlockDevice& device : m_blocks) {
        if (device.name == diskName) {
            // The disk as one volume: its mount points are those of all its partitions, and
            // its holders those of the disk and of each partition.
            VolumeCandidate disk = blockVolume(device, m_blocks, m_mounts, m_scan);
            if (disk.isSystem || disk.onSystemDisk) {
                return ExclusiveUse::Refused;
            }
            return releaseBlockVolume(disk);
        }
    }
    return ExclusiveUse::Refused;
}

void DriveTable::giveRootTo(const platform::DriveRoot& root, const std::string& devicePath) {
    refresh();
    // A table of what was named has not seen the stick's new volume yet: it is named now.
    if (m_scope == DriveTableScope::NamedOnly &&
        std::none_of(m_drives.begin(), m_drives.end(),
                     [&](const Drive& drive) { return drive.volume.path == devicePath; })) {
        attach(devicePath);
    }
    for (const Drive& drive : m_drives) {
        if (drive.volume.path != devicePath) {
            continue;
        }
        if (root.letter() != 0) {
            m_letters.move(drive.volume.key, root.letter());
            assignLetters();
        } else if (root.isVolumePath() && drive.volume.volumeId != root.volumeId()) {
            // The new partition keeps its own volume path too; the chosen one names it as well.
            m_movedVolumeIds[root.volumeId()] = drive.volume.key;
        }
        return;
    }
}

ExclusiveUse DriveTable::releaseBlockVolume(const VolumeCandidate& volume) {
    // Everything that can refuse is asked before the first unmount: a refused volume stays
    // mounted as it was.
    const bool readOnly =
        std::any_of(m_blocks.begin(), m_blocks.end(), [&](const BlockDevice& device) {
            return device.name == volume.blockName && device.readOnly;
        });
    if (ExclusiveUse access = writeAccess(volume.path, readOnly); access != ExclusiveUse::Granted) {
        return access;
    }
    // A mounted volume is looked at before it is unmounted: one that another program holds
    // stays mounted. An unmounted one needs only the last look below.
    const bool mounted = !volume.mountPoints.empty();
    if (mounted && heldByOtherProcess(volume, true)) {
        return ExclusiveUse::InUse;
    }
    if (ExclusiveUse unmounted = unmountAll(volume.mountPoints);
        unmounted != ExclusiveUse::Granted) {
        return unmounted;
    }
    if (ExclusiveUse opened = tryExclusiveOpen(volume.path, mounted ? 20 : 1);
        opened != ExclusiveUse::Granted) {
        return opened;
    }
    if (mounted) {
        m_contents.clear();
        m_foundUnheld.clear();
        rereadMounts();
    }
    // A last look, with the device now ours alone to open exclusively: a program that holds it
    // open (also the daemon of its own FUSE mount, which must have gone with the unmount)
    // makes it in use after all. Once per scan: the engine's drive check and the format
    // library's release that follows it within a run see the same machine.
    if (!mounted && m_foundUnheld.count(volume.path) != 0) {
        return ExclusiveUse::Granted;
    }
    if (heldByOtherProcess(volume, false)) {
        return ExclusiveUse::InUse;
    }
    m_foundUnheld.insert(volume.path);
    return ExclusiveUse::Granted;
}

ExclusiveUse DriveTable::unmountAll(std::vector<std::string> mountPoints) {
    // Deepest first, so a mount inside another goes before it. A mount with open files
    // refuses (EBUSY): the volume is in use, and nothing is forced.
    std::sort(mountPoints.begin(), mountPoints.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& mountPoint : mountPoints) {
        if (::umount2(mountPoint.c_str(), 0) != 0) {
            return errno == EPERM ? ExclusiveUse::NoPermission : ExclusiveUse::InUse;
        }
    }
    return ExclusiveUse::Granted;
}

}  // namespace calvora::storage::discovery
