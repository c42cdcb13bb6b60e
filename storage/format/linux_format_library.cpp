/*
 * Implements the format library on Linux: the library name it answers to, its entries, FormatEx
 * and its dry-run checks, and volume compression. A whole-stick request goes to formatWholeStick;
 * any other is a VolumeRun, which chains the checks (device, file system, exclusive use, open,
 * layout, plan), each reporting its own end through RunSteps' Reporter, and then the capacity
 * probe, check and fit before formatTarget writes. A dry run is the same chain in RunSteps'
 * check-only mode without a callback, so the refusal is read back from the Reporter. Compression
 * is handed to the mount seam in the options.
 */
#include "storage/format/linux_format_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/linux/text_encoding.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/format/capacity_check.h"
#include "storage/format/fat_label.h"
#include "storage/format/format_plan.h"
#include "storage/format/format_tool_run.h"
#include "storage/format/run_report.h"
#include "storage/format/run_steps.h"
#include "storage/format/whole_stick_run.h"

namespace calvora::storage::format {
namespace {

// Only A to Z are folded, so "FMIFS.DLL" matches "fmifs.dll" while any other byte must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The loop device an image file is attached to, if any: such an image is in use.
std::string loopDeviceOf(const struct stat& image) {
    // Matching by device and inode, not by path, finds the image through any path that leads to
    // it. Loop devices without a readable backing file are skipped; empty when /sys/block cannot
    // be read or no loop matches.
    std::string found;
    DIR* block = opendir("/sys/block");
    if (block == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(block)) {
        std::string name = entry->d_name;
        if (!name.starts_with("loop")) {
            continue;
        }
        std::ifstream file("/sys/block/" + name + "/loop/backing_file");
        std::string backing;
        if (!std::getline(file, backing)) {
            continue;
        }
        struct stat status {};
        if (stat(backing.c_str(), &status) == 0 && status.st_dev == image.st_dev &&
            status.st_ino == image.st_ino) {
            found = "/dev/" + name;
            break;
        }
    }
    closedir(block);
    return found;
}

// One "FormatEx" call on a volume as it is, from start to end; the steps it shares with the
// whole-stick run are RunSteps'.
class VolumeRun {
public:
    // RunSteps keeps references to the options and arguments, so both must outlive the run.
    VolumeRun(VolumeDevices& devices, const LinuxFormatOptions& options,
              const platform::FormatExArguments& arguments, platform::FormatCallback callback)
        : m_devices(devices), m_steps(devices, options, arguments, callback) {}

    // Checks, then writes.
    void execute();
    // Every check of execute() and nothing else; an image file is judged as if it had the
    // planned size. The refusal, if any.
    std::optional<PlanRefusal> dryRun(std::optional<std::uint64_t> plannedBytes);

private:
    // The checks, in order. Each either goes on (true) or has reported the end of the run
    // (false). Nothing is written, and nothing is unmounted before takeExclusive.
    bool allChecksPass();
    bool findDevice();
    bool takeExclusive();
    bool openVolume();
    bool checkLayout();
    // After a check that found less than the medium claims: the file system laid out again to
    // end at what it holds; false (the end reported) when none fits there.
    bool fitTheRealCapacity();
    std::string drive() const { return m_steps.root() + " (" + m_device.path + ")"; }

    VolumeDevices& m_devices;
    RunSteps m_steps;
    VolumeDevice m_device;
    // Set only by dryRun; stands in for an image file's own size in openVolume.
    std::optional<std::uint64_t> m_plannedBytes;
};

// Each step stops the run once it has reported its end. Past lastChanceToStop a stop no longer
// leaves the drive as it was.
void VolumeRun::execute() {
    if (!allChecksPass() || !m_steps.lastChanceToStop()) {
        return;
    }
    RunTarget& target = m_steps.target();
    // The probe first, so that the check covers only what the volume really holds.
    if (!m_steps.probeVolumeWhenAsked(target.fd.get(), target.geometry.bytes, drive()) ||
        !m_steps.checkCapacityWhenAsked(target.fd.get(), target.geometry.bytes, drive()) ||
        !fitTheRealCapacity()) {
        return;
    }
    // No partition start is passed: the volume's place on its disk is already the kernel's.
    m_steps.formatTarget();
}

// Nothing changes when no check found less than the geometry claims. Example: 24,000,100 real
// bytes with 512-byte sectors give 24,000,000. The geometry is replaced only after fitTo succeeds.
bool VolumeRun::fitTheRealCapacity() {
    RunTarget& target = m_steps.target();
    const std::optional<std::uint64_t> real = m_steps.realCapacityFound();
    if (!real || *real >= target.geometry.bytes) {
        return true;
    }
    VolumeGeometry fitted = target.geometry;
    fitted.bytes = *real / fitted.sectorSize * fitted.sectorSize;
    if (!m_steps.fitTo(fitted, *real)) {
        return false;
    }
    target.geometry = fitted;
    return true;
}

// The chain's own result is ignored: without a callback the Reporter keeps the refusal, which is
// the answer. m_plannedBytes must be set before the checks, as openVolume reads it.
std::optional<PlanRefusal> VolumeRun::dryRun(std::optional<std::uint64_t> plannedBytes) {
    m_steps.setDryRun();
    m_plannedBytes = plannedBytes;
    allChecksPass();
    return m_steps.report().refusal();
}

// Short-circuits at the first failed check; plan uses the geometry openVolume set.
bool VolumeRun::allChecksPass() {
    return findDevice() && m_steps.chooseFileSystem() && takeExclusive() && openVolume() &&
           checkLayout() && m_steps.plan(m_steps.target().geometry);
}

bool VolumeRun::findDevice() {
    std::optional<VolumeDevice> device = m_steps.findDrive();
    if (!device) {
        return false;
    }
    m_device = *device;
    // false: the rules for a volume, not a whole disk.
    return m_steps.obeysTheDriveRules(m_device, drive(), false);
}

bool VolumeRun::takeExclusive() {
    // A check alone on a block device skips the release entirely; an image file still goes through
    // it.
    if (m_steps.dryRun() && !m_device.isImageFile) {
        // A check alone unmounts nothing; the exclusive open below still finds a mount.
        return true;
    }
    if (!m_steps.exclusiveUse(m_devices.releaseForExclusiveUse(m_steps.driveRoot()), drive(),
                              "close the programs that use it, or unmount it, and try again.")) {
        return false;
    }
    // After the release the root is looked up again: if it now leads nowhere or to another device,
    // or still has mount points, the run is refused before anything is opened.
    std::optional<VolumeDevice> device = m_devices.deviceFor(m_steps.driveRoot());
    if (!device || device->path != m_device.path) {
        m_steps.report().fail(
            0, "The device behind " + m_steps.root() + " has gone: nothing was written.");
        return false;
    }
    if (!device->mountPoints.empty()) {
        m_steps.report().fail(
            fmifs_code::kVolumeInUse,
            drive() + " is in use: it is still mounted. Unmount it and try again.");
        return false;
    }
    return true;
}

bool VolumeRun::openVolume() {
    Reporter& report = m_steps.report();
    RunTarget& target = m_steps.target();
    const std::string& path = m_device.path;
    target.path = path;
    struct stat status {};
    // The type must match what the drive table lists: a regular file for an image, a block device
    // otherwise.
    if (stat(path.c_str(), &status) != 0) {
        report.fail(
            0, "Cannot find " + path + " (" + std::strerror(errno) + "): nothing was written.");
        return false;
    }
    target.isBlockDevice = S_ISBLK(status.st_mode);
    if (m_device.isImageFile ? !S_ISREG(status.st_mode) : !target.isBlockDevice) {
        report.fail(0, path + " is not the " +
                           (m_device.isImageFile ? "image file" : "block device") +
                           " the drive table lists: nothing was written.");
        return false;
    }
    // O_EXCL on a block device fails while it is mounted or another program holds it so.
    int flags = O_RDWR | O_CLOEXEC | (target.isBlockDevice ? O_EXCL | O_DIRECT : 0);
    // A check opens a block device read-only, without O_EXCL or O_DIRECT.
    if (m_steps.dryRun() && target.isBlockDevice) {
        flags = O_RDONLY | O_CLOEXEC;
    }
    target.fd.reset(::open(path.c_str(), flags));
    // errno is taken right after the open, before refusesWrites can change it.
    const int error = errno;
    // Comes before the failed-open branch so that EROFS gets the write-protected reason rather
    // than a generic one.
    if (m_steps.refusesWrites(target.fd.get(), error, drive())) {
        return false;
    }
    if (target.fd.get() < 0) {
        if (error == EACCES || error == EPERM) {
            report.fail(fmifs_code::kAccessDenied,
                        "No permission to write " + path + " (" + std::strerror(error) +
                            "): run as root, or get write access to it.");
        } else if (error == EBUSY) {
            report.fail(fmifs_code::kVolumeInUse,
                        drive() + " is in use: another program holds it open, or it is mounted.");
        } else {
            report.fail(
                0, "Cannot open " + path + " (" + std::strerror(error) + "): nothing was written.");
        }
        return false;
    }
    // An image is in use when a loop device is bound to it or another process holds its flock; the
    // lock taken here lasts while the descriptor is open. Its size is the planned one in a dry run
    // that gives one, else the file's, in 512-byte sectors.
    if (!target.isBlockDevice) {
        std::string loop = loopDeviceOf(status);
        if (!loop.empty() || flock(target.fd.get(), LOCK_EX | LOCK_NB) != 0) {
            report.fail(fmifs_code::kVolumeInUse,
                        drive() + " is in use" +
                            (loop.empty() ? std::string(" by another program")
                                          : ": it is attached to " + loop) +
                            ".");
            return false;
        }
        target.geometry.bytes = m_plannedBytes.value_or(static_cast<std::uint64_t>(status.st_size));
        target.geometry.sectorSize = 512;
        return true;
    }
    std::uint64_t bytes = 0;
    int sectorSize = 0;
    // BLKGETSIZE64 gives the size in bytes, BLKSSZGET the logical sector size.
    if (ioctl(target.fd.get(), BLKGETSIZE64, &bytes) != 0 ||
        ioctl(target.fd.get(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) {
        report.fail(0, "Cannot read the size of " + path + " (" + std::strerror(errno) +
                           "): nothing was written.");
        return false;
    }
    target.geometry.bytes = bytes;
    target.geometry.sectorSize = static_cast<std::uint32_t>(sectorSize);
    // Only a block device has a medium to remember; an image file never reaches this.
    m_steps.rememberTheChosenMedium();
    return true;
}

bool VolumeRun::checkLayout() {
    // Through the descriptor just opened: its first sectors serve this look too.
    std::optional<discovery::ProbedPartitionTable> table =
        discovery::probePartitionTableAt(m_steps.target().fd.get());
    // With no partitions found, an image file passes, and a block device passes once the kernel's
    // stale partitions are gone.
    if (!table || table->partitions.empty()) {
        // A whole disk holds no partition the kernel may still list from an earlier medium.
        return !m_steps.target().isBlockDevice ||
               m_steps.removeStaleKernelPartitions(m_steps.target().fd.get(), m_device.path);
    }
    // mkfs would refuse such a disk only after the zeros had gone over every partition.
    std::string names;
    // Builds, for example, "partition 1 (12.3 MiB), partition 2 (45.6 GiB)" for an image, or
    // partition device paths for a disk.
    for (const discovery::ProbedPartition& partition : table->partitions) {
        names += names.empty() ? "" : ", ";
        names += (m_device.isImageFile
                      ? "partition " + std::to_string(partition.number)
                      : discovery::partitionDevicePath(m_device.path, partition.number)) +
                 " (" + reportSizeText(partition.sizeBytes) + ")";
    }
    const std::size_t count = table->partitions.size();
    m_steps.report().fail(0, drive() + " is a whole disk with a " + table->type +
                                 " partition table and " + std::to_string(count) +
                                 (count == 1 ? " partition: " : " partitions: ") + names +
                                 ". Choose one of its partitions instead; the whole disk is not "
                                 "formatted while it holds them. Nothing was written.");
    return false;
}

}  // namespace

LinuxFormatOptions LinuxFormatOptions::defaults(std::string oemCodePage) {
    LinuxFormatOptions options;
    options.toolDirectories = defaultToolDirectories();
    options.oemCodePage = std::move(oemCodePage);
    return options;
}

LinuxFormatLibrary::LinuxFormatLibrary(VolumeDevices& devices, LinuxFormatOptions options)
    : m_devices(devices), m_options(std::move(options)) {}

bool LinuxFormatLibrary::load(std::string_view libraryName) {
    // Any other name unloads the library, as m_loaded turns false.
    m_loaded = equalsIgnoringCase(libraryName, "fmifs.dll");
    return m_loaded;
}

bool LinuxFormatLibrary::hasEntry(std::string_view entryName) const {
    // Matched exactly as spelled; offered only while loaded and only when the mount seam can
    // compress.
    if (entryName == "EnableVolumeCompession") {
        return m_loaded && m_options.mounts != nullptr && m_options.mounts->canCompress();
    }
    return m_loaded && (entryName == "Chkdsk" || entryName == "FormatEx");
}

// The whole-stick run and VolumeRun both report only through the callback; nothing is returned.
void LinuxFormatLibrary::formatEx(const platform::FormatExArguments& arguments,
                                  platform::FormatCallback callback) {
    if (arguments.wholeStick) {
        formatWholeStick(m_devices, m_options, arguments, callback);
        return;
    }
    VolumeRun(m_devices, m_options, arguments, callback).execute();
}

// The null callback makes the Reporter keep the refusal. plannedImageBytes is used only for an
// image file.
std::optional<PlanRefusal> LinuxFormatLibrary::refusalOf(
    const platform::FormatExArguments& arguments, std::optional<std::uint64_t> plannedImageBytes) {
    if (arguments.wholeStick) {
        return wholeStickRefusal(m_devices, m_options, arguments);
    }
    return VolumeRun(m_devices, m_options, arguments, nullptr).dryRun(plannedImageBytes);
}

std::uint8_t LinuxFormatLibrary::enableVolumeCompression(std::u16string_view root,
                                                         std::uint32_t enable) {
    // The root must start with an upper-case letter and a colon, as in u"E:\\"; anything else
    // answers 0.
    if (m_options.mounts == nullptr || root.size() < 2 || root[1] != u':' || root[0] < u'A' ||
        root[0] > u'Z') {
        return 0;
    }
    const std::optional<VolumeDevice> device = m_devices.deviceFor(static_cast<char>(root[0]));
    // A volume that is mounted is its mounter's; the engine's drive check has released it.
    if (!device || device->isImageFile || device->path.empty() || !device->mountPoints.empty()) {
        return 0;
    }
    return m_options.mounts->compress(device->path, enable != 0) ? 1 : 0;
}

void LinuxFormatLibrary::release() {
    // Afterwards hasEntry answers false for every entry until load succeeds again.
    m_loaded = false;
}

void LinuxFormatLibrary::setCapacityCheck(bool check) {
    // Changes the options used by every later run, not one already under way.
    m_options.checkCapacity = check;
}

}  // namespace calvora::storage::format
