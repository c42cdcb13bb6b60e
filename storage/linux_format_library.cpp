/*
 * Carries out a "FormatEx" request for a drive letter on Linux. FormatRun finds the device behind
 * the letter, chooses the file system and its mkfs tool, and takes the volume for exclusive use.
 * It then opens the volume, refuses a whole disk that holds partitions and plans the layout, all
 * before anything is written. A full format may first write and read back a capacity pattern, then
 * writes zeros over the volume and runs the tool; a quick format wipes the signature areas instead
 * of the zeros. A stop or failure after the first write leads to rescueAfter, which writes a fresh
 * empty file system. LinuxFormatLibrary answers load and entry questions and sends whole-device
 * requests to formatWholeDevice and wholeDeviceRefusal.
 */
#include "storage/linux_format_library.h"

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

#include "platform/linux/format_text.h"
#include "storage/capacity_check.h"
#include "storage/fat_label.h"
#include "storage/format_plan.h"
#include "storage/format_tool_run.h"
#include "storage/partition_table_probe.h"
#include "storage/run_report.h"
#include "storage/whole_device_run.h"

namespace calvora::platform::linux_os {
namespace {

// Only ASCII 'A' to 'Z' are folded, by adding 32; every other byte must match exactly. For example
// "FMIFS.DLL" equals "fmifs.dll", and strings of different sizes differ at once.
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
    std::string found;
    DIR* block = opendir("/sys/block");
    if (block == nullptr) {
        return found;
    }
    // Every /sys/block entry whose name starts with "loop" is read. Its backing file is compared
    // by device and inode rather than by path, so an image reached by another path or a link still
    // matches. Loop devices with no backing_file line, such as those attached to nothing, are
    // skipped.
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

// One "FormatEx" call from start to end.
class FormatRun {
public:
    // The options and the arguments are kept by reference, so they must outlive the run; formatEx
    // and refusalOf build the run as a temporary within a single expression. m_root is the UTF-8
    // form of the root and is used only in report texts.
    FormatRun(VolumeDevices& devices, const LinuxFormatOptions& options,
              const FormatExArguments& arguments, FormatCallback callback)
        : m_devices(devices),
          m_options(options),
          m_arguments(arguments),
          m_report(callback, options.oemCodePage),
          m_root(utf16ToUtf8(arguments.root)) {}

    // Checks, then writes.
    void execute();
    // Every check of execute() and nothing else; an image file is judged as if it had the
    // planned size. The refusal, if any.
    std::optional<PlanRefusal> checkOnly(std::optional<std::uint64_t> plannedBytes);

private:
    // The checks, in order. Each either goes on (true) or has reported the end of the run
    // (false). Nothing is written, and nothing is unmounted before takeExclusive.
    bool allChecksPass();
    bool findDevice();
    bool checkRequest();
    bool takeExclusive();
    bool openVolume();
    bool checkLayout();
    bool plan();
    // Takes the geometry as a parameter rather than reading m_geometry, so that
    // replanForTheDeviceAsItIs can try a changed size and keep the old plan when the new one is
    // refused.
    PlanResult planFor(const VolumeGeometry& geometry) const;
    // The engine's last word before the first write: a stop asked now changes nothing.
    bool lastChanceToStop();
    // The writes.
    void zeroThenCreate();
    // The pattern written and read back before the zeros, when the caller asked for it.
    bool checkCapacity();
    bool zeroWholeVolume();
    // The format's last word: success, unless the check found faults.
    void finishFormat();
    // The percentage the zeros reached stays on show while the rescue runs.
    void rescueAfter(const std::string& why, std::int32_t reached);
    // The size of the open volume now; none when it cannot be read.
    std::optional<std::uint64_t> sizeNow() const;
    // Plans the rescue for the medium as it is now; false (said why) when nothing fits.
    bool replanForTheDeviceAsItIs();
    // Runs the mkfs tool; ticks report the given percentage. Empty on success, else why not.
    std::string createFileSystem(std::int32_t tickPercent);

    VolumeDevices& m_devices;
    const LinuxFormatOptions& m_options;
    const FormatExArguments& m_arguments;
    Reporter m_report;
    std::string m_root;
    // The drive letter 'A' to 'Z', set by findDevice; it stays 0 until then.
    char m_letter = 0;
    FileSystemFamily m_family = FileSystemFamily::Fat32;
    VolumeDevice m_device;
    std::string m_tool;
    // The open volume. createFileSystem resets it before mkfs runs, so nothing after that point
    // may use it; sizeNow depends on it still being open.
    Descriptor m_fd;
    bool m_isBlockDevice = false;
    // The size in bytes and the sector size. A block device gets both from the kernel; an image
    // file gets the planned bytes if any were given, or else its own size, with 512-byte sectors.
    VolumeGeometry m_geometry;
    FormatPlan m_plan;
    // Set only by checkOnly. In that case takeExclusive releases nothing for a block device, and
    // openVolume opens the block device read-only, without O_EXCL or O_DIRECT.
    bool m_checkOnly = false;
    std::optional<std::uint64_t> m_plannedBytes;
    // The zeros' share of the progress: all of it, or what the check leaves.
    std::int32_t m_zeroFirstPercent = 0;
    // Something was written already (the check's pattern): a stop now needs the rescue.
    bool m_wroteAlready = false;
    // Filled only by a capacity check that reached its end; finishFormat reports failure when
    // these findings are not all good.
    std::optional<CheckFindings> m_checkFindings;
};

// The stop question comes after every check has passed, so a stop asked during the checks ends the
// run before the first write.
void FormatRun::execute() {
    if (!allChecksPass() || !lastChanceToStop()) {
        return;
    }
    zeroThenCreate();
}

// The result of allChecksPass is not used here: the refusal is whatever the reporter recorded from
// the first failing check, and none when every check passed.
std::optional<PlanRefusal> FormatRun::checkOnly(std::optional<std::uint64_t> plannedBytes) {
    m_checkOnly = true;
    m_plannedBytes = plannedBytes;
    allChecksPass();
    return m_report.refusal();
}

// The && chain stops at the first failure, and each check depends on state set by the ones before
// it. takeExclusive needs m_letter from findDevice, openVolume needs m_device.path, and plan needs
// m_family from checkRequest and m_geometry from openVolume.
bool FormatRun::allChecksPass() {
    return findDevice() && checkRequest() && takeExclusive() && openVolume() && checkLayout() &&
           plan();
}

bool FormatRun::lastChanceToStop() {
    return m_report.lastChanceToStop();
}

bool FormatRun::findDevice() {
    const std::u16string& root = m_arguments.root;
    // The root must begin with a capital letter and a colon, so u"E:\\" gives 'E'. "e:" or a
    // volume path is refused with code 0.
    if (root.size() < 2 || root[1] != u':' || root[0] < u'A' || root[0] > u'Z') {
        m_report.fail(0, "\"" + m_root + "\" is not a drive: nothing was written.");
        return false;
    }
    m_letter = static_cast<char>(root[0]);
    std::optional<VolumeDevice> device = m_devices.deviceFor(m_letter);
    // A letter with no device, or one whose device has an empty path, is refused in the same way.
    if (!device || device->path.empty()) {
        m_report.fail(0, "No device stands behind " + m_root + ": nothing was written.");
        return false;
    }
    m_device = *device;
    const std::string drive = m_root + " (" + m_device.path + ")";
    if (m_device.isSystem) {
        m_report.fail(0, drive + " holds the running system and is never formatted.");
        return false;
    }
    if (m_device.onSystemDisk) {
        m_report.fail(0, drive +
                             " lies on the disk that holds the running system and is never "
                             "formatted.");
        return false;
    }
    // Removable drives, RAM disks and remote drives pass. A fixed drive passes only when
    // allowFixedDrives is set, and every other type, the default case, is refused.
    switch (m_device.type) {
        case DriveTypeCode::Removable:
        case DriveTypeCode::RamDisk:
        case DriveTypeCode::Remote:
            return true;
        case DriveTypeCode::Fixed:
            if (m_options.allowFixedDrives) {
                return true;
            }
            m_report.fail(0, drive +
                                 " is a fixed drive: it is formatted only when fixed drives "
                                 "are allowed for this run (clvra-format --allow-fixed).");
            return false;
        default:
            m_report.fail(0, drive +
                                 " is not a drive that can be formatted here (a CD drive or "
                                 "an unknown kind): nothing was written.");
            return false;
    }
}

bool FormatRun::checkRequest() {
    auto choice = chooseFileSystem(m_arguments.fileSystemName, m_arguments.label,
                                   m_options.toolDirectories, m_options.oemCodePage);
    if (const PlanRefusal* refusal = std::get_if<PlanRefusal>(&choice)) {
        m_report.fail(refusal->code, refusal->reason);
        return false;
    }
    m_family = std::get<FileSystemChoice>(choice).family;
    m_tool = std::get<FileSystemChoice>(choice).tool;
    return true;
}

bool FormatRun::takeExclusive() {
    const std::string drive = m_root + " (" + m_device.path + ")";
    if (m_checkOnly && !m_device.isImageFile) {
        // A check alone unmounts nothing; the exclusive open below still finds a mount.
        return true;
    }
    // Each outcome maps to an fmifs code: InUse gives kVolumeInUse, NoPermission and ReadOnly give
    // kAccessDenied, and Refused gives 0.
    switch (m_devices.releaseForExclusiveUse(m_letter)) {
        case ExclusiveUse::Granted:
            break;
        case ExclusiveUse::InUse:
            m_report.fail(fmifs_code::kVolumeInUse,
                          drive +
                              " is in use: close the programs that use it, or unmount it, "
                              "and try again.");
            return false;
        case ExclusiveUse::NoPermission:
            m_report.fail(fmifs_code::kAccessDenied,
                          "No permission to write " + drive +
                              ": run as root, or get write access to it. Nothing was written.");
            return false;
        case ExclusiveUse::ReadOnly:
            m_report.fail(fmifs_code::kAccessDenied, writeProtectedReason(drive));
            return false;
        case ExclusiveUse::Refused:
            m_report.fail(0, drive + " cannot be formatted: nothing was written.");
            return false;
    }
    // The letter is looked up again after the release. A different path means another device now
    // stands behind the letter, and a mount point that is left means the release did not unmount
    // everything.
    std::optional<VolumeDevice> device = m_devices.deviceFor(m_letter);
    if (!device || device->path != m_device.path) {
        m_report.fail(0, "The device behind " + m_root + " has gone: nothing was written.");
        return false;
    }
    if (!device->mountPoints.empty()) {
        m_report.fail(fmifs_code::kVolumeInUse,
                      drive + " is in use: it is still mounted. Unmount it and try again.");
        return false;
    }
    return true;
}

bool FormatRun::openVolume() {
    const std::string& path = m_device.path;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        m_report.fail(
            0, "Cannot find " + path + " (" + std::strerror(errno) + "): nothing was written.");
        return false;
    }
    // An image file must be a regular file, and any other device must be a block device; a
    // mismatch with the drive table is refused before anything is opened.
    m_isBlockDevice = S_ISBLK(status.st_mode);
    if (m_device.isImageFile ? !S_ISREG(status.st_mode) : !m_isBlockDevice) {
        m_report.fail(0, path + " is not the " +
                             (m_device.isImageFile ? "image file" : "block device") +
                             " the drive table lists: nothing was written.");
        return false;
    }
    // O_EXCL on a block device fails while it is mounted or another program holds it so.
    int flags = O_RDWR | O_CLOEXEC | (m_isBlockDevice ? O_EXCL | O_DIRECT : 0);
    // A check opens a block device read-only, so the open neither needs write rights nor fails
    // because the device is mounted.
    if (m_checkOnly && m_isBlockDevice) {
        flags = O_RDONLY | O_CLOEXEC;
    }
    m_fd.reset(::open(path.c_str(), flags));
    if (m_fd.get() < 0) {
        const int error = errno;
        // errno is copied first, because strerror and building the strings may change it. EROFS
        // and EACCES/EPERM map to kAccessDenied, EBUSY maps to kVolumeInUse, and any other error
        // maps to 0.
        if (error == EROFS) {
            // A write-protected SCSI or USB medium refuses the open for writing itself.
            m_report.fail(fmifs_code::kAccessDenied,
                          writeProtectedReason(m_root + " (" + path + ")"));
        } else if (error == EACCES || error == EPERM) {
            m_report.fail(fmifs_code::kAccessDenied,
                          "No permission to write " + path + " (" + std::strerror(error) +
                              "): run as root, or get write access to it.");
        } else if (error == EBUSY) {
            m_report.fail(fmifs_code::kVolumeInUse,
                          m_root + " (" + path +
                              ") is in use: another program holds it open, or it is mounted.");
        } else {
            m_report.fail(
                0, "Cannot open " + path + " (" + std::strerror(error) + "): nothing was written.");
        }
        return false;
    }
    if (!m_isBlockDevice) {
        std::string loop = loopDeviceOf(status);
        // An image file is refused when a loop device has it attached, or when another holder has
        // a flock on it. LOCK_NB makes the lock fail at once rather than wait, and the lock lasts
        // as long as m_fd stays open.
        if (!loop.empty() || flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            m_report.fail(fmifs_code::kVolumeInUse,
                          m_root + " (" + path + ") is in use" +
                              (loop.empty() ? std::string(" by another program")
                                            : ": it is attached to " + loop) +
                              ".");
            return false;
        }
        // plannedBytes lets refusalOf judge an image by the size it will have; for example, an
        // empty file checked with 1 GiB planned is planned as 1 GiB.
        m_geometry.bytes = m_plannedBytes.value_or(static_cast<std::uint64_t>(status.st_size));
        m_geometry.sectorSize = 512;
        return true;
    }
    std::uint64_t bytes = 0;
    int sectorSize = 0;
    // BLKGETSIZE64 gives the size in bytes and BLKSSZGET gives the logical sector size. If either
    // call fails, or the sector size is not positive, the run ends here.
    if (ioctl(m_fd.get(), BLKGETSIZE64, &bytes) != 0 ||
        ioctl(m_fd.get(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) {
        m_report.fail(0, "Cannot read the size of " + path + " (" + std::strerror(errno) +
                             "): nothing was written.");
        return false;
    }
    // A check opens the device only for reading; a read-only loop device opens for writing
    // too. The kernel's own flag answers for both, before the question is asked.
    int readOnly = 0;
    // Only a successful BLKROGET that reports read-only refuses the run; if the ioctl itself
    // fails, the run goes on.
    if (ioctl(m_fd.get(), BLKROGET, &readOnly) == 0 && readOnly != 0) {
        m_report.fail(fmifs_code::kAccessDenied, writeProtectedReason(m_root + " (" + path + ")"));
        return false;
    }
    m_geometry.bytes = bytes;
    m_geometry.sectorSize = static_cast<std::uint32_t>(sectorSize);
    return true;
}

// A path with no table that can be probed, or a table with no partitions, lets the run go on.
// Otherwise each partition is named, with its device path for a block device or "partition N" for
// an image file, together with its size.
bool FormatRun::checkLayout() {
    std::optional<ProbedPartitionTable> table = probePartitionTable(m_device.path);
    if (!table || table->partitions.empty()) {
        return true;
    }
    // mkfs would refuse such a disk only after the zeros had gone over every partition.
    std::string names;
    for (const ProbedPartition& partition : table->partitions) {
        // A separator goes before every name except the first, which gives "a, b, c".
        names += names.empty() ? "" : ", ";
        names += (m_device.isImageFile ? "partition " + std::to_string(partition.number)
                                       : partitionDevicePath(m_device.path, partition.number)) +
                 " (" + reportSizeText(partition.sizeBytes) + ")";
    }
    const std::size_t count = table->partitions.size();
    m_report.fail(0, m_root + " (" + m_device.path + ") is a whole disk with a " + table->type +
                         " partition table and " + std::to_string(count) +
                         (count == 1 ? " partition: " : " partitions: ") + names +
                         ". Choose one of its partitions instead; the whole disk is not "
                         "formatted while it holds them. Nothing was written.");
    return false;
}

// The request takes its family from checkRequest, and its label and cluster size as the caller
// gave them.
PlanResult FormatRun::planFor(const VolumeGeometry& geometry) const {
    FormatRequest request;
    request.family = m_family;
    request.label = m_arguments.label;
    request.clusterSize = m_arguments.clusterSize;
    return planFormat(request, geometry, m_options.oemCodePage);
}

// A refusal keeps the planner's own code and reason; on success the plan is copied into m_plan,
// which createFileSystem later uses.
bool FormatRun::plan() {
    PlanResult result = planFor(m_geometry);
    if (!result.plan) {
        m_report.fail(result.refusal.code, result.refusal.reason);
        return false;
    }
    m_plan = *result.plan;
    return true;
}

void FormatRun::zeroThenCreate() {
    // Full format: the optional capacity check, then the zeros, then mkfs with ticks held at 100%,
    // since the zeros already reached 100. Quick format: only the signature wipe, then mkfs with
    // ticks at 0%.
    const bool quick = m_arguments.quickFormat != 0;
    if (!quick) {
        if (m_options.checkCapacity && !checkCapacity()) {
            return;
        }
        if (!zeroWholeVolume()) {
            return;
        }
    } else if (!wipeSignatureAreas(m_fd.get(), m_geometry.bytes)) {
        // Old signatures at either end would make the new volume look like two kinds at once.
        m_report.fail(0, "Cannot write to " + m_device.path + ": " + std::strerror(errno) + ".");
        return;
    }
    std::string failure = createFileSystem(quick ? 0 : 100);
    if (!failure.empty()) {
        m_report.fail(0, failure);
        return;
    }
    // A stop asked while mkfs ran does not cut the tool short; the tool finishes, and the run then
    // ends as a failure with code 0.
    if (m_report.stopAsked()) {
        m_report.fail(0,
                      "The stop came while the file system was being written; it was finished "
                      "so that the drive stays usable.");
        return;
    }
    finishFormat();
}

bool FormatRun::checkCapacity() {
    // Returning false from the progress callback stops the check. It does so both when the
    // reporter's progress call says no and when a stop has been asked.
    CheckReporting reporting{[this](std::int32_t percent) {
                                 return m_report.progress(percent) && !m_report.stopAsked();
                             },
                             [this](const std::string& line) { m_report.text(line); }};
    CapacityCheckResult checked = runCapacityCheck(m_fd.get(), m_geometry.bytes,
                                                   m_root + " (" + m_device.path + ")", reporting);
    // A check that ended early without writing anything leaves the medium as it was, so
    // failUntouched is used instead of the rescue. A check that wrote something and then stopped
    // or failed needs the rescue, which starts from the percentage it reached.
    if (checked.outcome != CheckOutcome::Done && !checked.wroteAnything) {
        m_report.failUntouched(checked.outcome == CheckOutcome::Stopped, checked.error);
        return false;
    }
    if (checked.outcome == CheckOutcome::Stopped) {
        rescueAfter("Stopped at your request during the check, after " +
                        std::to_string(checked.reachedPercent) + "%.",
                    checked.reachedPercent);
        return false;
    }
    if (checked.outcome == CheckOutcome::Failed) {
        rescueAfter(checked.error + ".", checked.reachedPercent);
        return false;
    }
    // After a complete check, the zeros take the progress from kCheckReadEndPercent up to 100.
    // m_wroteAlready makes any later stop go through the rescue, even if no zero gets written.
    m_wroteAlready = true;
    m_zeroFirstPercent = kCheckReadEndPercent;
    m_checkFindings = checked.findings;
    return true;
}

// kStructureDone is reported before the verdict. With no findings, because no check ran, the
// format counts as a success.
void FormatRun::finishFormat() {
    m_report.progress(100);
    m_report.code(fmifs_code::kStructureDone);
    if (m_checkFindings && !m_checkFindings->allGood()) {
        m_report.text(
            "The drive holds the new file system, but it failed the check for bad "
            "and fake capacity.");
        m_report.finished(false);
        return;
    }
    m_report.finished(true);
}

bool FormatRun::zeroWholeVolume() {
    m_report.text("Writing zeros over all " + reportSizeText(m_geometry.bytes) + " of " + m_root +
                  " (" + m_device.path + ")");
    const auto start = std::chrono::steady_clock::now();
    std::int32_t reached = 0;
    ZeroResult zeroed =
        zeroVolume(m_fd.get(), m_isBlockDevice, m_geometry.bytes, m_options.zeroMethod,
                   [&](std::int32_t percent) {
                       // The zeros' own percentage is scaled into their share of the total, with
                       // integer division. With m_zeroFirstPercent at 0 it passes through
                       // unchanged; with a share starting at 60, half of the zeros gives 60 + 50 ×
                       // 40 / 100 = 80.
                       reached = m_zeroFirstPercent + percent * (100 - m_zeroFirstPercent) / 100;
                       return m_report.progress(reached) && !m_report.stopAsked();
                   });
    // m_wroteAlready is part of the condition because a capacity pattern already written means the
    // medium has changed, even when no zero reached it.
    if (zeroed.outcome != ZeroOutcome::Done && zeroed.bytesZeroed == 0 && !m_wroteAlready) {
        // Not one zero reached the medium: it holds what it held, so there is nothing to rescue.
        m_report.failUntouched(zeroed.outcome == ZeroOutcome::Stopped, zeroed.error);
        return false;
    }
    // The message names the overall percentage reached. It says "while writing zeros" when the
    // check came first and "of the zeros" otherwise, because reached then covers both stages.
    if (zeroed.outcome == ZeroOutcome::Stopped) {
        rescueAfter("Stopped at your request after " + std::to_string(reached) + "%" +
                        (m_wroteAlready ? std::string(", while writing zeros.") : " of the zeros."),
                    reached);
        return false;
    }
    if (zeroed.outcome == ZeroOutcome::Failed) {
        rescueAfter(zeroed.error + ".", reached);
        return false;
    }
    // The rate is bytes / seconds / 1e6; for example, 8e9 bytes in 40 s prints "(200 MB/s,
    // method)". Below 0.1 s only the time and the method are printed.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The line holds 160 bytes, and snprintf cuts any longer text to fit.
    char line[160];
    if (seconds >= 0.1) {
        std::snprintf(line, sizeof line, "Zeros written in %.1f s (%.0f MB/s, %s)", seconds,
                      static_cast<double>(m_geometry.bytes) / seconds / 1e6, zeroed.method.c_str());
    } else {
        // Holes and device zero-outs take no measurable time; a rate would mean nothing.
        std::snprintf(line, sizeof line, "Zeros written in %.2f s (%s)", seconds,
                      zeroed.method.c_str());
    }
    m_report.text(line);
    return true;
}

// A regular file reports its st_size and a block device is asked through BLKGETSIZE64. A failure
// of fstat or of the ioctl gives none.
std::optional<std::uint64_t> FormatRun::sizeNow() const {
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        return static_cast<std::uint64_t>(status.st_size);
    }
    std::uint64_t bytes = 0;
    return ioctl(m_fd.get(), BLKGETSIZE64, &bytes) == 0 ? std::optional(bytes) : std::nullopt;
}

bool FormatRun::replanForTheDeviceAsItIs() {
    std::optional<std::uint64_t> now = sizeNow();
    // When the size cannot be read, or has not changed, the existing plan stands and the rescue
    // goes on.
    if (!now || *now == m_geometry.bytes) {
        return true;
    }
    // The medium shrank or grew while the zeros went (an image file cut short, a failing
    // stick): the plan of the old size would write a file system that does not fit.
    m_report.text("The drive now holds " + reportSizeText(*now) + ", not " +
                  reportSizeText(m_geometry.bytes) + ".");
    // m_geometry and m_plan are replaced only once the new size has a plan, so a refusal leaves
    // them as they were.
    VolumeGeometry geometry = m_geometry;
    geometry.bytes = *now;
    PlanResult replanned = planFor(geometry);
    if (!replanned.plan) {
        m_report.text(replanned.refusal.reason +
                      " No file system was written: format the "
                      "drive again.");
        return false;
    }
    m_geometry = geometry;
    m_plan = *replanned.plan;
    return true;
}

// Called only after something was written. It reports why, plans for the current size, wipes the
// signature areas and runs mkfs as a quick format, with its ticks held at the percentage reached.
// The run always ends with finished(false), whether or not the rescue's mkfs succeeds.
void FormatRun::rescueAfter(const std::string& why, std::int32_t reached) {
    m_report.stopListening();
    m_report.text(why);
    if (!replanForTheDeviceAsItIs()) {
        m_report.finished(false);
        return;
    }
    const std::string name = displayName(m_plan.kind);
    m_report.text("Writing a fresh empty " + name +
                  " file system (a quick format) so that the drive stays usable.");
    wipeSignatureAreas(m_fd.get(), m_geometry.bytes);
    std::string failure = createFileSystem(reached);
    if (failure.empty()) {
        m_report.text("The drive holds a fresh empty " + name +
                      " file system; not all of its old data was overwritten.");
    } else {
        m_report.text(failure + " Format the drive again.");
    }
    m_report.finished(false);
}

std::string FormatRun::createFileSystem(std::int32_t tickPercent) {
    // The tool opens the device exclusively itself.
    m_fd.reset();
    std::string clusters = m_plan.clusterSize != 0
                               ? ", clusters of " + std::to_string(m_plan.clusterSize) + " bytes"
                               : "";
    m_report.text("Creating " + displayName(m_plan.kind) + clusters + " with " + m_tool);
    bool toolSaysFailed = false;
    std::vector<std::string> arguments =
        mkfsArguments(m_plan, m_tool, m_device.path, !m_isBlockDevice, m_options.oemCodePage);
    // Every line the tool prints is passed on to the report, and every tick reports the fixed
    // tickPercent.
    ToolRunResult run = runTool(
        arguments,
        [&](std::string_view line) {
            // mkfs.exfat says "exFAT format fail!" and may still exit with 0.
            if (line.find("format fail") != std::string_view::npos) {
                toolSaysFailed = true;
            }
            m_report.text(line);
        },
        [&] { m_report.progress(tickPercent); });
    const std::string toolName = toolOf(m_family);
    // Failures are checked in this order: the tool did not start, the run reported an error, then
    // a non-zero exit status or a "format fail" line.
    if (!run.started) {
        return run.error + ".";
    }
    if (!run.error.empty()) {
        return run.error + ": the drive may hold no usable file system.";
    }
    if (run.exitStatus != 0 || toolSaysFailed) {
        return toolName + " failed (exit status " + std::to_string(run.exitStatus) +
               "): the drive may hold no usable file system.";
    }
    // When fatLabelStandIn gives a non-empty standIn for the planned OEM label, writeFatLabel is
    // run after mkfs. If it fails, the message says the volume carries standIn as its label.
    if (const std::string standIn = fatLabelStandIn(m_plan.labelOem); !standIn.empty()) {
        std::string error = writeFatLabel(m_device.path, m_isBlockDevice, standIn, m_plan.labelOem);
        if (!error.empty()) {
            return error + ": the drive holds the new file system with the label " + standIn + ".";
        }
    }
    return {};
}

}  // namespace

// Only the tool directories and the code page are set; every other option keeps the default of
// LinuxFormatOptions.
LinuxFormatOptions LinuxFormatOptions::defaults(std::string oemCodePage) {
    LinuxFormatOptions options;
    options.toolDirectories = defaultToolDirectories();
    options.oemCodePage = std::move(oemCodePage);
    return options;
}

LinuxFormatLibrary::LinuxFormatLibrary(VolumeDevices& devices, LinuxFormatOptions options)
    : m_devices(devices), m_options(std::move(options)) {}

bool LinuxFormatLibrary::load(std::string_view libraryName) {
    // Only "fmifs.dll", in any ASCII case, loads. Any other name leaves the library unloaded, even
    // if an earlier call had loaded it.
    m_loaded = equalsIgnoringCase(libraryName, "fmifs.dll");
    return m_loaded;
}

bool LinuxFormatLibrary::hasEntry(std::string_view entryName) const {
    // The entry name is matched exactly as written here. It is offered only after load, and only
    // when a mounts helper is present and reports that it can compress.
    if (entryName == "EnableVolumeCompession") {
        return m_loaded && m_options.mounts != nullptr && m_options.mounts->canCompress();
    }
    // Before load, or for any other name, the answer is false.
    return m_loaded && (entryName == "Chkdsk" || entryName == "FormatEx");
}

void LinuxFormatLibrary::formatEx(const FormatExArguments& arguments, FormatCallback callback) {
    // Whole-device requests go to formatWholeDevice; every other request runs one FormatRun.
    if (arguments.wholeDevice) {
        formatWholeDevice(m_devices, m_options, arguments, callback);
        return;
    }
    FormatRun(m_devices, m_options, arguments, callback).execute();
}

// The run gets no callback and writes nothing. The result is none when the format would go ahead.
std::optional<PlanRefusal> LinuxFormatLibrary::refusalOf(
    const FormatExArguments& arguments, std::optional<std::uint64_t> plannedImageBytes) {
    if (arguments.wholeDevice) {
        return wholeDeviceRefusal(m_devices, m_options, arguments);
    }
    return FormatRun(m_devices, m_options, arguments, nullptr).checkOnly(plannedImageBytes);
}

std::uint8_t LinuxFormatLibrary::enableVolumeCompression(std::u16string_view root,
                                                         std::uint32_t enable) {
    // The result is 0 when there is no mounts helper, or when the root is not a capital letter
    // followed by ':'.
    if (m_options.mounts == nullptr || root.size() < 2 || root[1] != u':' || root[0] < u'A' ||
        root[0] > u'Z') {
        return 0;
    }
    const std::optional<VolumeDevice> device = m_devices.deviceFor(static_cast<char>(root[0]));
    // A volume that is mounted is its mounter's; the engine's drive check has released it.
    if (!device || device->isImageFile || device->path.empty() || !device->mountPoints.empty()) {
        return 0;
    }
    // The result is 1 only when the mounts helper reports success; enable is treated as a bool, so
    // any non-zero value asks for compression.
    return m_options.mounts->compress(device->path, enable != 0) ? 1 : 0;
}

void LinuxFormatLibrary::release() {
    m_loaded = false;
}

void LinuxFormatLibrary::setCapacityCheck(bool check) {
    // Takes effect for later formatEx calls, since zeroThenCreate reads checkCapacity from
    // m_options when it runs.
    m_options.checkCapacity = check;
}

}  // namespace calvora::platform::linux_os
