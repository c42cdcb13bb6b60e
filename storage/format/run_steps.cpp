#include "storage/format/run_steps.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/linux/text_encoding.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/discovery/volume_probe.h"
#include "storage/format/capacity_probe.h"
#include "storage/format/fat_label.h"
#include "storage/format/format_tool_run.h"
#include "storage/format/format_zeroing.h"
#include "storage/format/kernel_partitions.h"
#include "storage/format/volume_in_memory.h"

namespace calvora::storage::format {
namespace {

// How long a stick that no longer reads is given to leave, and how often it is looked at: the
// kernel removes a pulled USB stick well within a second of its first failed write.
constexpr std::chrono::milliseconds kRemovalWait{2000};
constexpr std::chrono::milliseconds kRemovalLook{50};

// A device's name that fails to open with this error leads to no medium any more.
bool leadsNowhere(int openError) {
    return openError == ENOENT || openError == ENXIO || openError == ENODEV ||
           openError == ENOMEDIUM;
}

// Writes still in a cache go to the medium, and what the cache holds of it is dropped: what
// is read next comes from the medium itself.
void dropCachesOf(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        return;
    }
    if (S_ISBLK(status.st_mode)) {
        ::ioctl(fd, BLKFLSBUF, 0);
    } else {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
}

void dropCaches(const std::string& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    dropCachesOf(fd.get());
}

// Where a partition starts, in sectors of its file system; 0 for a whole disk.
std::uint64_t startSectorOf(const std::string& path, std::uint32_t sectorSize) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || sectorSize == 0) {
        return 0;
    }
    std::ifstream start("/sys/dev/block/" + std::to_string(major(status.st_rdev)) + ":" +
                        std::to_string(minor(status.st_rdev)) + "/start");
    std::uint64_t sectors = 0;  // sysfs counts 512-byte sectors
    start >> sectors;
    return sectors * 512 / sectorSize;
}

// The size of the open file or block device (0 for one whose medium has gone); none when it
// cannot be told.
std::optional<std::uint64_t> sizeOfOpen(int fd) {
    struct stat status {};
    std::uint64_t bytes = 0;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        return static_cast<std::uint64_t>(status.st_size);
    }
    return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? std::optional(bytes) : std::nullopt;
}

// "FAT16", "exFAT", "NTFS", as a report line names what a volume holds.
std::string kindName(const discovery::ProbedFileSystem& probed) {
    if (probed.type == "vfat") {
        return probed.version.empty() ? "FAT" : probed.version;
    }
    return platform::linux_os::utf16ToUtf8(discovery::windowsFileSystemName(probed));
}

std::string blkidType(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::ExFat:
            return "exfat";
        case FileSystemKind::Ntfs:
            return "ntfs";
        default:
            return "vfat";
    }
}

// The label as libblkid gives it back: FAT's in its OEM bytes, without the blanks it is
// padded with; "NO NAME" is FAT's word for none.
bool sameLabel(const FormatPlan& plan, const std::string& probed) {
    if (plan.kind == FileSystemKind::ExFat || plan.kind == FileSystemKind::Ntfs) {
        return probed == plan.labelUtf8;
    }
    std::string expected = plan.labelOem;
    while (!expected.empty() && expected.back() == ' ') {
        expected.pop_back();
    }
    return probed == expected || (expected.empty() && probed == "NO NAME");
}

}  // namespace

std::optional<MediumIdentity> mediumOf(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    MediumIdentity identity;
    identity.device = status.st_rdev;
    // Kernels before 5.15 have no sequence numbers: the device number alone tells then.
    std::uint64_t sequence = 0;
    if (::ioctl(fd, BLKGETDISKSEQ, &sequence) == 0) {
        identity.diskSequence = sequence;
    }
    return identity;
}

RunSteps::RunSteps(VolumeDevices& devices, const LinuxFormatOptions& options,
                   const platform::FormatExArguments& arguments, platform::FormatCallback callback)
    : m_devices(devices),
      m_options(options),
      m_arguments(arguments),
      m_report(callback, options.oemCodePage),
      m_root(platform::linux_os::utf16ToUtf8(arguments.root)) {}

std::optional<VolumeDevice> RunSteps::findDrive() {
    // "E:\" (in capitals, as the engine passes it), or a volume path "\\?\Volume{id}\".
    const std::u16string& root = m_arguments.root;
    const std::optional<platform::DriveRoot> parsed = platform::DriveRoot::parse(root);
    if (!parsed || (!parsed->isVolumePath() && (root[0] < u'A' || root[0] > u'Z'))) {
        m_report.fail(0, "\"" + m_root + "\" is not a drive: nothing was written.");
        return std::nullopt;
    }
    m_driveRoot = *parsed;
    std::optional<VolumeDevice> device = m_devices.deviceFor(m_driveRoot);
    if (!device || device->path.empty()) {
        m_report.fail(0, "No device stands behind " + m_root + ": nothing was written.");
        return std::nullopt;
    }
    return device;
}

bool RunSteps::obeysTheDriveRules(const VolumeDevice& device, const std::string& drive,
                                  bool wholeDisk) {
    const std::string noun = wholeDisk ? "disk" : "drive";
    if (device.isSystem || (wholeDisk && device.onSystemDisk)) {
        m_report.fail(0, drive + " holds the running system and is never formatted.");
        return false;
    }
    if (device.onSystemDisk) {
        m_report.fail(0, drive +
                             " lies on the disk that holds the running system and is never "
                             "formatted.");
        return false;
    }
    switch (device.type) {
        case platform::DriveTypeCode::Removable:
            return true;
        case platform::DriveTypeCode::RamDisk:
        case platform::DriveTypeCode::Remote:
            if (!wholeDisk) {
                return true;
            }
            break;
        case platform::DriveTypeCode::Fixed:
            if (m_options.allowFixedDrives) {
                return true;
            }
            m_report.fail(0, drive + " is a fixed " + noun + ": it is formatted only when fixed " +
                                 "drives are allowed for this run (clvra-format --allow-fixed).");
            return false;
        default:
            break;
    }
    m_report.fail(0, drive + " is not a " + noun + " that can be formatted here" +
                         (wholeDisk ? "" : " (a CD drive or an unknown kind)") +
                         ": nothing was written.");
    return false;
}

bool RunSteps::chooseFileSystem() {
    auto choice = format::chooseFileSystem(m_arguments.fileSystemName, m_arguments.label,
                                           m_options.toolDirectories, m_options.oemCodePage);
    if (const PlanRefusal* refusal = std::get_if<PlanRefusal>(&choice)) {
        m_report.fail(refusal->code, refusal->reason);
        return false;
    }
    m_family = std::get<FileSystemChoice>(choice).family;
    m_tool = std::get<FileSystemChoice>(choice).tool;
    return true;
}

bool RunSteps::exclusiveUse(ExclusiveUse answer, const std::string& drive,
                            const std::string& inUse) {
    switch (answer) {
        case ExclusiveUse::Granted:
            return true;
        case ExclusiveUse::InUse:
            m_report.fail(fmifs_code::kVolumeInUse, drive + " is in use: " + inUse);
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
            break;
    }
    m_report.fail(0, drive + " cannot be formatted: nothing was written.");
    return false;
}

bool RunSteps::refusesWrites(int fd, int openError, const std::string& drive) {
    int readOnly = 0;
    const bool refuses =
        fd < 0 ? openError == EROFS : ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
    if (refuses) {
        m_report.fail(fmifs_code::kAccessDenied, writeProtectedReason(drive));
    }
    return refuses;
}

bool RunSteps::removeStaleKernelPartitions(int diskFd, const std::string& diskPath) {
    const std::vector<KernelPartition> known = kernelPartitions(diskPath);
    if (known.empty() || m_dryRun) {
        return true;
    }
    const std::optional<discovery::ProbedPartitionTable> table =
        discovery::probePartitionTable(diskPath);
    bool removed = false;
    for (const KernelPartition& partition : known) {
        bool backed = false;
        for (const discovery::ProbedPartition& onDisk :
             table ? table->partitions : std::vector<discovery::ProbedPartition>{}) {
            backed = backed || (onDisk.number == partition.number &&
                                onDisk.startBytes == partition.startBytes &&
                                onDisk.sizeBytes == partition.sizeBytes);
        }
        if (backed) {
            continue;
        }
        const std::string name = discovery::partitionDevicePath(diskPath, partition.number);
        if (const int error = deleteKernelPartition(diskFd, partition.number); error != 0) {
            m_report.fail(error == EBUSY ? fmifs_code::kVolumeInUse : 0,
                          "The kernel lists the partition " + name +
                              ", which no partition table on the drive holds, and it cannot be "
                              "removed (" +
                              std::strerror(error) + "): nothing was written.");
            return false;
        }
        m_report.text("Removed the kernel's stale partition " + name +
                      " (no partition table on the drive holds it)");
        removed = true;
    }
    if (removed) {
        // The disk, a volume of its own now, stays the drive the user chose.
        m_devices.giveRootTo(m_driveRoot, diskPath);
    }
    return true;
}

void RunSteps::rememberTheChosenMedium() {
    if (!m_dryRun) {
        m_chosen = mediumOf(m_target.fd.get());
    }
}

bool RunSteps::adoptPartitionOfTheChosenMedium() {
    const std::optional<MediumIdentity> partition = mediumOf(m_target.fd.get());
    if (m_chosen && (!partition || partition->diskSequence != m_chosen->diskSequence)) {
        mediumChanged();
        return false;
    }
    m_chosen = partition;
    return true;
}

bool RunSteps::stillTheChosenMedium() {
    if (!m_chosen) {
        return true;
    }
    const int held = m_held.get() >= 0 ? m_held.get() : m_target.fd.get();
    const Descriptor byName(::open(m_target.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int openError = byName.get() < 0 ? errno : 0;
    if ((held < 0 || mediumOf(held) == m_chosen) && mediumOf(byName.get()) == m_chosen) {
        return true;
    }
    if (leadsNowhere(openError) || heldDeviceHasGone(held)) {
        // Its name leads nowhere, or the device the run holds has no medium left: pulled out
        // (the held descriptor may still give the old size while the kernel removes the disk,
        // and its name may still lead to the node being removed).
        endAsGone("the run could not finish.");
        return false;
    }
    mediumChanged();
    return false;
}

bool RunSteps::stillHoldingTheChosenMedium() {
    const int held = m_held.get() >= 0 ? m_held.get() : m_target.fd.get();
    if (!m_chosen || (held >= 0 && mediumOf(held) == m_chosen)) {
        return true;
    }
    if (held < 0) {
        return stillTheChosenMedium();
    }
    if (heldDeviceHasGone(held)) {
        endAsGone("the run could not finish.");
        return false;
    }
    mediumChanged();
    return false;
}

bool RunSteps::heldDeviceHasGone(int held) const {
    if (held < 0) {
        return false;
    }
    if (deviceHasGone(held)) {
        return true;
    }
    // A disk the kernel is removing no longer answers for its sequence number, while another
    // medium in its place answers with a new one.
    const std::optional<MediumIdentity> now = mediumOf(held);
    return m_chosen && m_chosen->diskSequence != 0 && now && now->device == m_chosen->device &&
           now->diskSequence == 0;
}

bool RunSteps::goneAfterFailure() const {
    const int held = m_held.get() >= 0 ? m_held.get() : m_target.fd.get();
    if (held < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(held, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return false;
    }
    // The medium itself, past the cache that still holds what was just written there.
    constexpr std::size_t kSector = 4096;
    const Descriptor direct(
        ::open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    void* sector = std::aligned_alloc(kSector, kSector);
    const bool reads =
        sector == nullptr || (direct.get() >= 0 && ::pread(direct.get(), sector, kSector, 0) >= 0);
    std::free(sector);
    if (reads) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kRemovalWait;
    for (;;) {
        const Descriptor byName(::open(m_target.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const int openError = byName.get() < 0 ? errno : 0;
        if (heldDeviceHasGone(held) || leadsNowhere(openError)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kRemovalLook);
    }
}

void RunSteps::mediumChanged() {
    m_report.stopListening();
    m_report.text("The medium behind " + drive() +
                  " changed during the run: it is not the device that was chosen, and the run "
                  "ends here.");
    m_report.finished(false);
}

std::string RunSteps::reachablePath() const {
    return m_held.get() >= 0 ? "/proc/self/fd/" + std::to_string(m_held.get()) : m_target.path;
}

PlanResult RunSteps::planFor(const VolumeGeometry& geometry) const {
    PlanRequest request;
    request.family = m_family;
    request.label = m_arguments.label;
    request.clusterSize = m_arguments.clusterSize;
    return planFormat(request, geometry, m_options.oemCodePage);
}

bool RunSteps::plan(const VolumeGeometry& geometry) {
    PlanResult result = planFor(geometry);
    if (!result.plan) {
        m_report.fail(result.refusal.code, result.refusal.reason);
        return false;
    }
    m_plan = *result.plan;
    return true;
}

std::optional<PlanRefusal> RunSteps::planAgain(const VolumeGeometry& geometry) {
    PlanResult result = planFor(geometry);
    if (!result.plan) {
        return result.refusal;
    }
    m_plan = *result.plan;
    return std::nullopt;
}

bool RunSteps::fitTo(const VolumeGeometry& geometry, std::uint64_t realBytes,
                     const std::string& readablePath) {
    m_wroteAlready = true;
    if (std::optional<PlanRefusal> refusal = planAgain(geometry)) {
        noFileSystemFits(realBytes, ", and the file system does not fit there: " + refusal->reason,
                         readablePath);
        return false;
    }
    m_fittedBytes = realBytes;
    return true;
}

std::string RunSteps::holdsLessText(std::uint64_t realBytes) const {
    const std::uint64_t claimed = m_checkFindings ? m_checkFindings->volumeBytes() : 0;
    return "This stick holds " + reportSizeText(realBytes) + " although it claims " +
           reportSizeText(claimed);
}

void RunSteps::noFileSystemFits(std::uint64_t realBytes, const std::string& why,
                                const std::string& readablePath) {
    // What the probe left of an old file system would still claim the whole volume.
    wipeSignatureAreas(m_target.fd.get(), realBytes);
    failAfterWrites(holdsLessText(realBytes) + why, readablePath);
}

bool RunSteps::checkCapacityWhenAsked(int fd, std::uint64_t bytes, const std::string& what) {
    if (!m_options.checkCapacity) {
        return true;
    }
    if (!stillTheChosenMedium()) {
        return false;
    }
    if (m_arguments.quickFormat != 0) {
        return m_probedFirst || probeCapacityWhenQuick(fd, bytes, what);
    }
    CheckReporting reporting{[this](std::int32_t percent) {
                                 return m_report.progress(percent) && !m_report.stopAsked();
                             },
                             [this](const std::string& line) { m_report.text(line); }};
    // After a probe that found the stick wraps: only what the volume really holds, so that
    // none of the pattern lands where it wraps to (its table, another partition). Writes past
    // a tail that loses them reach nothing, and the check tells each lost block.
    const std::optional<std::uint64_t> probedReal = realCapacityFound();
    const CheckedPart part{m_probeFoundAWrap ? std::min(bytes, probedReal.value_or(bytes)) : bytes,
                           bytes, m_probeFoundAWrap};
    if (part.size == 0) {
        return true;
    }
    CapacityCheckResult checked = runCapacityCheck(fd, part, what, reporting);
    if (checked.outcome != CheckOutcome::Done && !checked.wroteAnything && !m_wroteAlready) {
        m_report.failUntouched(checked.outcome == CheckOutcome::Stopped, checked.error);
        return false;
    }
    m_wroteAlready = true;
    if (checked.outcome == CheckOutcome::Stopped) {
        rescueAfter("Stopped at your request during the check, after " +
                        std::to_string(checked.reachedPercent) + "%.",
                    checked.reachedPercent, false);
        return false;
    }
    if (checked.outcome == CheckOutcome::Failed) {
        rescueAfter(checked.error + ".", checked.reachedPercent, true);
        return false;
    }
    m_checkFindings = checked.findings;
    return true;
}

bool RunSteps::probeCapacityWhenQuick(int fd, std::uint64_t bytes, const std::string& what) {
    // A quick format has no time for the whole surface: the probe is its check. Nothing of the
    // old data is kept, so nothing is put back.
    return probeCapacity(fd, bytes, what, {false, 0},
                         [](std::int32_t percent) { return percent / 2; });
}

bool RunSteps::probeVolumeWhenAsked(int fd, std::uint64_t bytes, const std::string& what) {
    if (!m_options.checkCapacity) {
        return true;
    }
    if (!stillTheChosenMedium()) {
        return false;
    }
    const bool quick = m_arguments.quickFormat != 0;
    // A full format's progress belongs to the check that follows.
    const ProbedVolume volume{true, startSectorOf(m_target.path, 512) * 512};
    m_probedFirst = probeCapacity(
        fd, bytes, what, volume, [quick](std::int32_t percent) { return quick ? percent / 2 : 0; });
    return m_probedFirst;
}

bool RunSteps::probeCapacity(int fd, std::uint64_t bytes, const std::string& what,
                             const ProbedVolume& volume,
                             const std::function<std::int32_t(std::int32_t)>& runPercent) {
    m_report.text("Checking for fake capacity: probing " + what +
                  " with tagged blocks at chosen positions");
    ProbeResult probed = format::probeCapacity(
        fd, bytes, volume.keepData, [this, &runPercent](std::int32_t percent) {
            return m_report.progress(runPercent(percent)) && !m_report.stopAsked();
        });
    if (probed.outcome != CheckOutcome::Done && !probed.wroteAnything && !m_wroteAlready) {
        m_report.failUntouched(probed.outcome == CheckOutcome::Stopped, probed.error);
        return false;
    }
    m_wroteAlready = true;
    if (probed.outcome != CheckOutcome::Done) {
        const bool stopped = probed.outcome == CheckOutcome::Stopped;
        rescueAfter(stopped ? "Stopped at your request during the probe." : probed.error + ".", 50,
                    !stopped);
        return false;
    }
    const std::uint64_t start = volume.startBytes;
    if (probed.wraps && probed.realCapacity && start > 0) {
        // The stick wraps at what it holds counted from its own start: a partition's blocks
        // from that point less the partition's start on land on what lies before it.
        probed.realCapacity = *probed.realCapacity > start ? *probed.realCapacity - start : 0;
    }
    for (const std::string& line : probeFindingLines(probed, volume.keepData)) {
        m_report.text(line);
    }
    m_checkFindings = findingsOfProbe(probed);
    m_probeFoundAWrap = probed.wraps && probed.realCapacity;
    return true;
}

void RunSteps::formatTarget(std::optional<std::uint64_t> partitionStartSector) {
    m_partitionStartSector = partitionStartSector;
    const bool quick = m_arguments.quickFormat != 0;
    if (!stillTheChosenMedium() || (quick ? !wipeTarget() : !zeroTarget())) {
        return;
    }
    m_wroteAlready = true;
    const std::optional<std::string> failure = createFileSystem(quick ? 0 : 100);
    if (!failure) {
        return;
    }
    if (!failure->empty()) {
        failAfterWrites(*failure);
        return;
    }
    if (!readBack()) {
        return;
    }
    if (m_report.stopAsked()) {
        m_report.text(
            "The stop came while the file system was being written; it was finished so that "
            "the drive stays usable.");
        m_report.finished(false);
        return;
    }
    finish();
}

bool RunSteps::wipeTarget() {
    m_wroteAlready = true;
    if (!wipeSignatureAreas(m_target.fd.get(), m_target.geometry.bytes)) {
        // Old signatures at either end would make the new volume look like two kinds at once.
        failAfterWrites("Cannot write to " + m_target.path + ": " + std::strerror(errno) + ".");
        return false;
    }
    return true;
}

bool RunSteps::zeroTarget() {
    if (m_checkFindings) {
        // Two passes, not three: the check's pattern has replaced every byte, and the areas the
        // file system needs clean the mkfs tool writes itself. On a fake stick, zeros past what
        // it holds would even land on its first blocks: on the new partition table, or on the
        // file system written next.
        m_report.text(
            "No zeros after the check: its pattern has overwritten every block of the old data "
            "already.");
        return true;
    }
    const std::uint64_t bytes = m_target.geometry.bytes;
    m_report.text("Writing zeros over all " + reportSizeText(bytes) + " of " + drive());
    const auto start = std::chrono::steady_clock::now();
    std::int32_t reached = 0;
    ZeroResult zeroed = zeroVolume(m_target.fd.get(), m_target.isBlockDevice, bytes,
                                   m_options.zeroMethod, [&](std::int32_t percent) {
                                       reached = percent;
                                       return m_report.progress(reached) && !m_report.stopAsked();
                                   });
    if (zeroed.outcome != ZeroOutcome::Done && !zeroed.issuedAny && !m_wroteAlready) {
        // Not one write was issued: the medium holds what it held, so there is nothing to
        // rescue.
        m_report.failUntouched(zeroed.outcome == ZeroOutcome::Stopped, zeroed.error);
        return false;
    }
    if (zeroed.outcome == ZeroOutcome::Stopped) {
        rescueAfter("Stopped at your request after " + std::to_string(reached) + "%" +
                        (m_wroteAlready ? std::string(", while writing zeros.") : " of the zeros."),
                    reached, false);
        return false;
    }
    if (zeroed.outcome == ZeroOutcome::Failed) {
        if (deviceHasGone(m_target.fd.get(), zeroed.errorNumber)) {
            // Not a failing stick: no rescue can reach it.
            m_report.stopListening();
            m_report.text(zeroed.error + ".");
            endAsGone("no file system was written.");
            return false;
        }
        rescueAfter(zeroed.error + ".", reached, true);
        return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    if (seconds >= 0.1) {
        std::snprintf(line, sizeof line, "Zeros written in %.1f s (%.0f MB/s, %s)", seconds,
                      static_cast<double>(bytes) / seconds / 1e6, zeroed.method.c_str());
    } else {
        // Holes and device zero-outs take no measurable time; a rate would mean nothing.
        std::snprintf(line, sizeof line, "Zeros written in %.2f s (%s)", seconds,
                      zeroed.method.c_str());
    }
    m_report.text(line);
    return true;
}

bool RunSteps::replanForTheTargetAsItIs() {
    if (const std::optional<std::uint64_t> real = realCapacityFound();
        real && *real < m_target.geometry.bytes && !m_fittedBytes) {
        // Stopped after a probe that found less: the fresh file system ends there too.
        VolumeGeometry geometry = m_target.geometry;
        geometry.bytes = *real / geometry.sectorSize * geometry.sectorSize;
        PlanResult fitted = planFor(geometry);
        if (!fitted.plan) {
            wipeSignatureAreas(m_target.fd.get(), *real);
            m_report.text(holdsLessText(*real) +
                          ", and no file system fits there: " + fitted.refusal.reason);
            return false;
        }
        m_target.geometry = geometry;
        m_plan = *fitted.plan;
        m_fittedBytes = *real;
        return true;
    }
    const std::optional<std::uint64_t> size = sizeOfOpen(m_target.fd.get());
    // A file system made to fit what the stick holds is not grown to what it claims.
    if (!size || *size == m_target.geometry.bytes ||
        (m_fittedBytes && *size > m_target.geometry.bytes)) {
        return true;
    }
    const std::uint64_t now = *size;
    if (deviceHasGone(m_target.fd.get())) {
        // No file system of any kind fits there, and none would help.
        m_report.text(driveGoneText("no file system was written."));
        return false;
    }
    // The medium shrank or grew while the zeros went (an image file cut short, a failing
    // stick): the plan of the old size would write a file system that does not fit.
    m_report.text("The drive now holds " + reportSizeText(now) + ", not " +
                  reportSizeText(m_target.geometry.bytes) + ".");
    VolumeGeometry geometry = m_target.geometry;
    geometry.bytes = now;
    PlanResult replanned = planFor(geometry);
    if (!replanned.plan) {
        m_report.text(replanned.refusal.reason +
                      " No file system was written: format the drive "
                      "again.");
        return false;
    }
    m_target.geometry = geometry;
    m_plan = *replanned.plan;
    return true;
}

void RunSteps::rescueAfter(const std::string& why, std::int32_t reached, bool writeFailed) {
    m_report.stopListening();
    m_report.text(why);
    if (!replanForTheTargetAsItIs()) {
        m_report.finished(false);
        return;
    }
    const std::string name = displayName(m_plan.kind);
    m_report.text(writeFailed ? "The drive failed a write: do not trust it with data. Writing a "
                                "fresh empty " +
                                    name + " file system (a quick format) on it all the same."
                              : "Writing a fresh empty " + name +
                                    " file system (a quick format) so that the drive stays "
                                    "usable.");
    wipeSignatureAreas(m_target.fd.get(), m_target.geometry.bytes);
    const std::optional<std::string> failure = createFileSystem(reached);
    if (!failure) {
        return;
    }
    if (!failure->empty()) {
        failAfterWrites(*failure + " Format the drive again.");
        return;
    }
    dropCaches(reachablePath());
    const std::optional<discovery::ProbedFileSystem> probed =
        discovery::probeFileSystem(reachablePath());
    if (probed && probed->type == blkidType(m_plan.kind) && sameLabel(m_plan, probed->label)) {
        m_report.text("The drive holds a fresh empty " + name +
                      " file system; not all of its old data was overwritten.");
    } else {
        m_report.text("The fresh file system did not reach the drive: it reads back as " +
                      whatItReadsBackAs(reachablePath()) + ".");
    }
    m_report.finished(false);
}

std::optional<std::string> RunSteps::createFileSystem(std::int32_t tickPercent) {
    const std::string clusters =
        m_plan.clusterSize != 0 ? ", clusters of " + std::to_string(m_plan.clusterSize) + " bytes"
                                : "";
    m_report.text("Creating " + displayName(m_plan.kind) + clusters + " on " + m_target.path +
                  " with " + m_tool);
    // A volume made to fit less than its device: the tool is told where the file system ends.
    const bool endsBeforeTheDevice =
        sizeOfOpen(m_target.fd.get()).value_or(0) > m_target.geometry.bytes;
    // Opened by name and found to be the chosen medium: the path was checked by that.
    bool heldJustNow = false;
    if (m_chosen && m_held.get() < 0) {
        // Held without exclusivity from here on, so the tool can have the device exclusively,
        // through this very descriptor.
        m_held.reset(::open(m_target.path.c_str(), O_RDWR | O_CLOEXEC));
        heldJustNow = mediumOf(m_held.get()) == m_chosen;
        if (!heldJustNow) {
            m_held.reset();
        }
    }
    m_target.fd.reset();
    if (!(heldJustNow ? stillHoldingTheChosenMedium() : stillTheChosenMedium())) {
        return std::nullopt;
    }
    MkfsTarget target{reachablePath(), !m_target.isBlockDevice, m_partitionStartSector.value_or(0)};
    if (m_target.isBlockDevice && !m_partitionStartSector) {
        target.startSector = startSectorOf(m_target.path, m_plan.sectorSize);
    }
    bool toolSaysFailed = false;
    std::optional<VolumeInMemory> inMemory;
    if (endsBeforeTheDevice) {
        if (toolTakesAVolumeSize(m_plan.kind)) {
            target.volumeBytes = m_target.geometry.bytes;
        } else {
            inMemory.emplace(m_target.geometry.bytes);
            if (!inMemory->error().empty()) {
                return inMemory->error() + ".";
            }
            target.path = inMemory->path();
        }
    }
    const std::vector<std::string> arguments =
        mkfsArguments(m_plan, m_tool, target, m_options.oemCodePage);
    const ToolRunResult run = runTool(
        arguments,
        [&](std::string_view line) {
            // mkfs.exfat says "exFAT format fail!" and may still exit with 0.
            toolSaysFailed = toolSaysFailed || line.find("format fail") != std::string_view::npos;
            m_report.text(line);
        },
        [&] { m_report.progress(tickPercent); }, inMemory ? inMemory->fd() : m_held.get());
    // The tool reached the device only through the held descriptor.
    if (!stillHoldingTheChosenMedium()) {
        return std::nullopt;
    }
    if (!run.started) {
        return run.error + ".";
    }
    if (!run.error.empty()) {
        // Killed by a signal: how it ended says why.
        return toolOf(m_family) + " failed (" + run.error + ").";
    }
    if (run.exitStatus != 0 || toolSaysFailed) {
        return toolOf(m_family) + " failed (exit status " + std::to_string(run.exitStatus) + ").";
    }
    if (inMemory) {
        const Descriptor volume(::open(reachablePath().c_str(), O_WRONLY | O_CLOEXEC));
        if (std::string error = inMemory->copyWrittenTo(volume.get()); !error.empty()) {
            return error + ".";
        }
        if (!stillTheChosenMedium()) {
            return std::nullopt;
        }
    }
    if (const std::string standIn = fatLabelStandIn(m_plan.labelOem); !standIn.empty()) {
        std::string error =
            writeFatLabel(reachablePath(), m_target.isBlockDevice, standIn, m_plan.labelOem);
        if (!stillHoldingTheChosenMedium()) {
            return std::nullopt;
        }
        if (!error.empty()) {
            return error + ".";
        }
    }
    return std::string();
}

bool RunSteps::readBack() {
    // A file system made to fit is read within what it was laid out on, which the stick holds.
    const std::uint64_t within = m_fittedBytes ? m_target.geometry.bytes : 0;
    std::optional<discovery::ProbedFileSystem> probed;
    if (m_held.get() >= 0) {
        dropCachesOf(m_held.get());
        probed = discovery::probeFileSystemAt(m_held.get(), within);
    } else {
        dropCaches(reachablePath());
        probed = discovery::probeFileSystem(reachablePath(), within);
    }
    // The run's last look by name: the path still leads to the medium it formatted.
    if (!stillTheChosenMedium()) {
        return false;
    }
    const bool sameKind = probed && probed->type == blkidType(m_plan.kind) &&
                          (probed->type != "vfat" || probed->version == displayName(m_plan.kind) ||
                           (m_plan.kind != FileSystemKind::Fat32 && probed->version.empty()));
    if (sameKind && sameLabel(m_plan, probed->label)) {
        return true;
    }
    m_report.text("The drive does not hold what was written: it reads back as " +
                  whatItReadsBackAs(reachablePath(), within) + ".");
    m_report.finished(false);
    return false;
}

void RunSteps::finish() {
    m_report.progress(100);
    m_report.code(fmifs_code::kStructureDone);
    if (m_checkFindings && !m_checkFindings->allGood()) {
        if (m_fittedBytes) {
            m_report.text(holdsLessText(*m_fittedBytes) + "; the file system was made to fit " +
                          reportSizeText(*m_fittedBytes));
        }
        m_report.text(
            "The drive holds the new file system, but it failed the check for bad and fake "
            "capacity.");
        m_report.finished(false);
        return;
    }
    m_report.finished(true);
}

void RunSteps::failAfterWrites(const std::string& reason, const std::string& readablePath) {
    if (goneAfterFailure()) {
        endAsGone(reason);
        return;
    }
    m_report.stopListening();
    m_report.text(reason);
    m_report.text("The drive now reads back as " +
                  whatItReadsBackAs(readablePath.empty() ? reachablePath() : readablePath) + ".");
    m_report.finished(false);
}

void RunSteps::endAsGone(std::string_view what) {
    m_report.stopListening();
    m_report.text(driveGoneText(what));
    m_report.finished(false);
}

std::string RunSteps::whatItReadsBackAs(const std::string& path, std::uint64_t bytes) {
    dropCaches(path);
    if (const std::optional<discovery::ProbedFileSystem> probed =
            discovery::probeFileSystem(path, bytes)) {
        return kindName(*probed) + (probed->label.empty() ? "" : " \"" + probed->label + "\"");
    }
    if (const std::optional<discovery::ProbedPartitionTable> table =
            discovery::probePartitionTable(path)) {
        const std::size_t count = table->partitions.size();
        return "a " +
               std::string(table->type == "dos"   ? "MBR"
                           : table->type == "gpt" ? "GPT"
                                                  : table->type) +
               " partition table with " + std::to_string(count) +
               (count == 1 ? " partition" : " partitions");
    }
    return "no file system that can be read";
}

}  // namespace calvora::storage::format
