/*
 * Replaces a removable disk's partitions with a new table that holds one partition, then formats
 * that partition, for the drive letter the caller names. A WholeDeviceRun carries one run. execute
 * runs the checks in order: find the disk, choose the file system, release and open the disk, lay
 * out the table in memory and plan the format. After a last chance to stop it wipes the old
 * signatures, writes the table, makes sure the kernel knows the partition and formats it.
 * checkOnly runs the same checks with m_checkOnly set, so nothing is unmounted and the disk opens
 * read-only. Each step reports its own failure through m_report and returns false, which ends the
 * run.
 */
#include "storage/whole_device_run.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/linux/format_text.h"
#include "storage/disk_layout.h"
#include "storage/fat_label.h"
#include "storage/format_tool_run.h"
#include "storage/format_zeroing.h"
#include "storage/kernel_partitions.h"
#include "storage/partition_table_probe.h"
#include "storage/partition_table_writer.h"
#include "storage/run_report.h"
#include "storage/signature_wipe.h"

namespace calvora::platform::linux_os {
namespace {

// Used only to show the partition's bounds in whole MiB in the report; for example, a start of
// 1048576 bytes is shown as "1 MiB".
constexpr std::uint64_t kMiB = 1024 * 1024;
// How long the new partition's device node may take to appear, and udev's probe of it to let go.
constexpr auto kDeviceWait = std::chrono::seconds(5);
// The interval between tries to open the new partition; with kDeviceWait that allows about 100
// tries.
constexpr auto kDeviceLook = std::chrono::milliseconds(50);

// One whole-device run from start to end: the checks, then wipe → table → tell the kernel →
// format the partition.
class WholeDeviceRun {
public:
    // wholeDeviceRefusal passes a null callback for a check. m_root is the UTF-8 form of the root
    // and is used in every message.
    WholeDeviceRun(VolumeDevices& devices, const LinuxFormatOptions& options,
                   const FormatExArguments& arguments, FormatCallback callback)
        : m_devices(devices),
          m_options(options),
          m_arguments(arguments),
          m_report(callback, options.oemCodePage),
          m_root(utf16ToUtf8(arguments.root)) {}

    void execute() {
        // stopListening is reached only when every check has passed and the last chance to stop
        // says go on. The letter moves to the partition only after the kernel knows the partition.
        if (!allChecksPass() || !lastChanceToStop()) {
            return;
        }
        m_report.stopListening();
        if (wipeSignatures() && writeTable() && tellTheKernel()) {
            // The stick stays the drive the user chose, whichever of its volumes that was.
            m_devices.giveLetterTo(m_letter, m_partitionPath);
            formatPartition();
        }
    }

    // Gives the refusal recorded by the first failing check, or none when all checks pass. The run
    // object is then dropped without anything being written.
    std::optional<PlanRefusal> checkOnly() {
        m_checkOnly = true;
        allChecksPass();
        return m_report.refusal();
    }

private:
    // The checks, in order; nothing is written, and nothing unmounted before releaseDisk.
    bool allChecksPass() {
        // The && chain stops at the first failure, and later checks use what earlier ones set:
        // checkRequest sets m_family and m_tool; openDisk sets m_diskFd, m_diskBytes and
        // m_sectorSize; layOutTable gives the partition size that planFileSystem plans for.
        return findDisk() && checkRequest() && releaseDisk() && openDisk() && layOutTable() &&
               planFileSystem();
    }
    bool findDisk();
    bool checkRequest();
    bool releaseDisk();
    bool openDisk();
    bool layOutTable();
    bool planFileSystem();
    bool lastChanceToStop();
    // The writes.
    bool wipeSignatures();
    bool writeTable();
    bool tellTheKernel();
    void formatPartition();
    // Helpers of the writes.
    bool addPartitionToTheKernel();
    bool openPartition();
    bool zeroPartition();
    std::string createFileSystem(std::int32_t tickPercent);

    // Names the drive in messages; with a root of "E:" and the disk /dev/sdb it gives "E:
    // (/dev/sdb)".
    std::string disk() const { return m_root + " (" + m_diskPath + ")"; }

    VolumeDevices& m_devices;
    const LinuxFormatOptions& m_options;
    const FormatExArguments& m_arguments;
    Reporter m_report;
    std::string m_root;
    bool m_checkOnly = false;
    char m_letter = 0;
    std::string m_diskPath;
    std::string m_oldLayout;
    std::uint64_t m_diskBytes = 0;
    std::uint32_t m_sectorSize = 512;
    FileSystemFamily m_family = FileSystemFamily::Fat32;
    std::string m_tool;
    Descriptor m_diskFd;
    NewPartitionTable m_table;
    FormatPlan m_plan;
    std::string m_partitionPath;
    Descriptor m_partitionFd;
};

bool WholeDeviceRun::findDisk() {
    const std::u16string& root = m_arguments.root;
    // Only a root that begins with an upper-case letter followed by a colon names a drive; "e:" is
    // refused like any other text.
    if (root.size() < 2 || root[1] != u':' || root[0] < u'A' || root[0] > u'Z') {
        m_report.fail(0, "\"" + m_root + "\" is not a drive: nothing was written.");
        return false;
    }
    m_letter = static_cast<char>(root[0]);
    const std::optional<VolumeDevice> device = m_devices.deviceFor(m_letter);
    if (!device || device->path.empty()) {
        m_report.fail(0, "No device stands behind " + m_root + ": nothing was written.");
        return false;
    }
    // m_diskPath is assigned inside the condition, so it is set only for a device that is not an
    // image file. An empty result means no whole disk stands above the device.
    if (device->isImageFile || (m_diskPath = wholeDiskOf(device->path)).empty()) {
        m_report.fail(0, m_root + " (" + device->path +
                             ") is not a disk: only a whole stick or card gets a new partition "
                             "table. Nothing was written.");
        return false;
    }
    // This is checked before the drive type, so the disk that holds the system is refused even
    // when fixed drives are allowed.
    if (device->isSystem || device->onSystemDisk) {
        m_report.fail(0, disk() + " holds the running system and is never formatted.");
        return false;
    }
    // Only Removable, or Fixed together with allowFixedDrives, passes; every other type is refused
    // with code 0.
    switch (device->type) {
        case DriveTypeCode::Removable:
            return true;
        case DriveTypeCode::Fixed:
            if (m_options.allowFixedDrives) {
                return true;
            }
            m_report.fail(0, disk() +
                                 " is a fixed disk: it is formatted only when fixed drives are "
                                 "allowed for this run (clvra-format --allow-fixed).");
            return false;
        default:
            m_report.fail(0, disk() +
                                 " is not a disk that can be formatted here: nothing was "
                                 "written.");
            return false;
    }
}

bool WholeDeviceRun::checkRequest() {
    // The result is either a PlanRefusal, whose code and reason are passed on unchanged, or the
    // chosen family together with the tool that creates it.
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

bool WholeDeviceRun::releaseDisk() {
    if (m_checkOnly) {
        // A check alone unmounts nothing.
        return true;
    }
    // Refused leaves the switch, as would any value the switch does not name, and ends in the
    // general message below.
    switch (m_devices.releaseWholeDisk(m_letter)) {
        case ExclusiveUse::Granted:
            return true;
        case ExclusiveUse::InUse:
            m_report.fail(fmifs_code::kVolumeInUse,
                          disk() +
                              " is in use: a program holds it or one of its partitions, or a "
                              "partition cannot be unmounted. Close the programs that use it and "
                              "try again; nothing was written.");
            return false;
        case ExclusiveUse::NoPermission:
            m_report.fail(fmifs_code::kAccessDenied,
                          "No permission to write " + disk() +
                              ": run as root, or get write access to it. Nothing was written.");
            return false;
        case ExclusiveUse::ReadOnly:
            m_report.fail(fmifs_code::kAccessDenied, writeProtectedReason(disk()));
            return false;
        case ExclusiveUse::Refused:
            break;
    }
    m_report.fail(0, disk() + " cannot be formatted as a whole: nothing was written.");
    return false;
}

bool WholeDeviceRun::openDisk() {
    // O_EXCL on a whole disk fails while any of its partitions is mounted or held so.
    const int flags = m_checkOnly ? O_RDONLY | O_CLOEXEC : O_RDWR | O_EXCL | O_CLOEXEC;
    m_diskFd.reset(::open(m_diskPath.c_str(), flags));
    if (m_diskFd.get() < 0) {
        const int error = errno;
        // EBUSY is how O_EXCL refuses, so it is reported as in use. EACCES, EPERM and EROFS become
        // access denied, and any other error gets code 0.
        if (error == EBUSY) {
            m_report.fail(fmifs_code::kVolumeInUse,
                          disk() +
                              " is in use: another program holds it open, or one of its "
                              "partitions is mounted. Nothing was written.");
        } else {
            m_report.fail(
                error == EACCES || error == EPERM || error == EROFS ? fmifs_code::kAccessDenied : 0,
                "Cannot open " + disk() + " (" + std::strerror(error) + "): nothing was written.");
        }
        return false;
    }
    int sectorSize = 0;
    // Reads the size in bytes and the logical sector size. A sector size of zero or less counts as
    // a failure, so the later division by m_sectorSize never divides by zero.
    if (ioctl(m_diskFd.get(), BLKGETSIZE64, &m_diskBytes) != 0 ||
        ioctl(m_diskFd.get(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) {
        m_report.fail(0, "Cannot read the size of " + disk() + " (" + std::strerror(errno) +
                             "): nothing was written.");
        return false;
    }
    m_sectorSize = static_cast<std::uint32_t>(sectorSize);
    // A layout that cannot be read is not a failure: m_oldLayout stays empty, and the report just
    // leaves out what the disk held before.
    if (std::optional<DiskLayoutFacts> facts = readDiskLayout(m_diskPath)) {
        m_oldLayout = oddLayoutOf(*facts);
    }
    return true;
}

bool WholeDeviceRun::layOutTable() {
    // In memory only: the partition's size decides what file system fits.
    if (std::string error =
            m_table.layOut(m_diskFd.get(), m_diskPath, m_arguments.partitionEndBytes);
        !error.empty()) {
        m_report.fail(0, disk() + ": " + error + ". Nothing was written.");
        return false;
    }
    return true;
}

bool WholeDeviceRun::planFileSystem() {
    FormatRequest request;
    request.family = m_family;
    request.label = m_arguments.label;
    request.clusterSize = m_arguments.clusterSize;
    // The plan is made for the partition's size, not the disk's, and uses the disk's sector size.
    PlanResult result =
        planFormat(request, {m_table.partitionBytes(), m_sectorSize}, m_options.oemCodePage);
    if (!result.plan) {
        m_report.fail(result.refusal.code, result.refusal.reason);
        return false;
    }
    m_plan = *result.plan;
    // The partition type in the table follows the planned file system kind, so it can only be set
    // after planning.
    if (std::string error = m_table.setTypeFor(m_plan.kind); !error.empty()) {
        m_report.fail(0, disk() + ": " + error + ". Nothing was written.");
        return false;
    }
    return true;
}

bool WholeDeviceRun::lastChanceToStop() {
    return m_report.lastChanceToStop();
}

bool WholeDeviceRun::wipeSignatures() {
    // For example: "Using the whole disk /dev/sdb (…); it held …". The second part appears only
    // when openDisk found an odd layout.
    m_report.text("Using the whole disk " + m_diskPath + " (" + reportSizeText(m_diskBytes) + ")" +
                  (m_oldLayout.empty() ? std::string() : "; it held " + m_oldLayout) + ".");
    std::vector<std::string> wiped;
    std::string error;
    // Each old partition's own signatures first, while the table still says where they are.
    if (std::optional<ProbedPartitionTable> old = probePartitionTable(m_diskPath)) {
        for (const ProbedPartition& partition : old->partitions) {
            std::optional<std::vector<std::string>> found =
                wipeAllSignatures(m_diskFd.get(), partition.startBytes, partition.sizeBytes, error);
            // The whole-disk wipe has not run yet at this point, so a failure here leaves the old
            // table in place, as the message says.
            if (!found) {
                m_report.fail(0, "Cannot wipe " + disk() + ": " + error +
                                     ". Its old partition table is still there.");
                return false;
            }
            wiped.insert(wiped.end(), found->begin(), found->end());
        }
    }
    // Runs after the per-partition wipes. A failure here asks for another format instead of saying
    // that the old table remains.
    std::optional<std::vector<std::string>> found = wipeAllSignatures(m_diskFd.get(), 0, 0, error);
    if (!found) {
        m_report.fail(0, "Cannot wipe " + disk() + ": " + error + ". Format the drive again.");
        return false;
    }
    wiped.insert(wiped.end(), found->begin(), found->end());
    std::string names;
    for (const std::string& name : wiped) {
        // Joins the names with ", "; for example, "a" and "b" give "a, b".
        names += (names.empty() ? "" : ", ") + name;
    }
    m_report.text(wiped.empty() ? "No old signatures to wipe on " + m_diskPath
                                : "Wiped the old signatures of " + m_diskPath + ": " + names);
    return true;
}

bool WholeDeviceRun::writeTable() {
    // The signatures are already wiped by now, so a failure here leaves the drive without a
    // partition table.
    if (std::string error = m_table.write(); !error.empty()) {
        m_report.fail(0, disk() + ": " + error +
                             ". The drive holds no partition table now: format it again.");
        return false;
    }
    ::fsync(m_diskFd.get());
    // For a start of 1048576 bytes and a 60 MiB partition, the text reads "from 1 MiB to the end"
    // when no end was asked for, and "from 1 MiB to 61 MiB" otherwise. The division truncates.
    m_report.text(
        std::string("Wrote a new ") + (m_table.isGpt() ? "GPT" : "MBR") +
        " partition table: one partition from " +
        std::to_string(m_table.partitionStartBytes() / kMiB) + " MiB to " +
        (m_arguments.partitionEndBytes == 0
             ? std::string("the end")
             : std::to_string((m_table.partitionStartBytes() + m_table.partitionBytes()) / kMiB) +
                   " MiB") +
        " (" + reportSizeText(m_table.partitionBytes()) + ", " + m_table.typeName() + ")");
    return true;
}

bool WholeDeviceRun::tellTheKernel() {
    // The device node of partition number 1 on this disk.
    m_partitionPath = partitionDevicePath(m_diskPath, 1);
    // The kernel reads the new table itself where it can; a loop device without partition
    // scanning, or a kernel built without the parsers, is told of the partition by hand.
    // BLKRRPART's own answer tells less than what the kernel lists afterwards.
    ioctl(m_diskFd.get(), BLKRRPART);
    const std::vector<KernelPartition> known = kernelPartitions(m_diskPath);
    // Only an exact match counts: a single partition, numbered 1, with exactly the start and size
    // just written. Anything else, such as old partitions still listed or no partition at all,
    // goes to addPartitionToTheKernel.
    const bool fits = known.size() == 1 && known.front().number == 1 &&
                      known.front().startBytes == m_table.partitionStartBytes() &&
                      known.front().sizeBytes == m_table.partitionBytes();
    if (fits) {
        m_report.text("The kernel read the new partition table: " + m_partitionPath);
        return true;
    }
    return addPartitionToTheKernel();
}

bool WholeDeviceRun::addPartitionToTheKernel() {
    // Every partition the kernel still lists is deleted first, so adding partition 1 cannot clash
    // with an old one. A failed deletion stops the run after the table has been written.
    for (const KernelPartition& stale : kernelPartitions(m_diskPath)) {
        if (int error = deleteKernelPartition(m_diskFd.get(), stale.number); error != 0) {
            m_report.fail(0, "The kernel still holds partition " + std::to_string(stale.number) +
                                 " of " + m_diskPath + " (" + std::strerror(error) +
                                 "): the new table is written; remove the stick, put it back "
                                 "and format its partition.");
            return false;
        }
    }
    // The bounds come from the table in memory, not from reading the disk again.
    const KernelPartition partition{1, m_table.partitionStartBytes(), m_table.partitionBytes()};
    if (int error = addKernelPartition(m_diskFd.get(), partition); error != 0) {
        m_report.fail(0, "The kernel was not told of " + m_partitionPath + " (" +
                             std::strerror(error) +
                             "): the new table is written; remove the stick, put it back and "
                             "format its partition.");
        return false;
    }
    m_report.text("Told the kernel of the new partition " + m_partitionPath + " (BLKPG)");
    return true;
}

void WholeDeviceRun::formatPartition() {
    // The partition is formatted alone from here on; the disk is let go.
    m_diskFd.reset();
    if (!openPartition()) {
        return;
    }
    const bool quick = m_arguments.quickFormat != 0;
    // A full format writes zeros over the partition, while a quick one only clears the signature
    // areas. zeroPartition reports its own outcome and ends the run when it fails.
    if (!quick && !zeroPartition()) {
        return;
    }
    if (quick && !wipeSignatureAreas(m_partitionFd.get(), m_table.partitionBytes())) {
        m_report.fail(0, "Cannot write to " + m_partitionPath + ": " + std::strerror(errno) + ".");
        return;
    }
    // The tick percent is the progress shown while the tool runs: 100 after the zeros, 0 for a
    // quick format.
    if (std::string failure = createFileSystem(quick ? 0 : 100); !failure.empty()) {
        m_report.fail(0, failure);
        return;
    }
    m_report.progress(100);
    m_report.code(fmifs_code::kStructureDone);
    m_report.finished(true);
}

bool WholeDeviceRun::openPartition() {
    // The device node comes a moment after the kernel knows the partition, and udev probes the
    // new partition for a moment once it is there.
    const auto deadline = std::chrono::steady_clock::now() + kDeviceWait;
    int error = 0;
    for (;;) {
        m_partitionFd.reset(
            ::open(m_partitionPath.c_str(), O_RDWR | O_EXCL | O_DIRECT | O_CLOEXEC));
        error = errno;
        if (m_partitionFd.get() >= 0 || (error != ENOENT && error != EBUSY && error != ENXIO) ||
            std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        m_report.progress(0);
        std::this_thread::sleep_for(kDeviceLook);
    }
    if (m_partitionFd.get() < 0) {
        m_report.fail(0, "Cannot open the new partition " + m_partitionPath + " (" +
                             std::strerror(error) + "): format it on its own.");
        return false;
    }
    return true;
}

bool WholeDeviceRun::zeroPartition() {
    const std::uint64_t bytes = m_table.partitionBytes();
    m_report.text("Writing zeros over all " + reportSizeText(bytes) + " of " + m_root + " (" +
                  m_partitionPath + ")");
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    std::int32_t reached = 0;
    // The callback records the last percent reached and whether the report asked to stop; it
    // returns !stopped.
    const ZeroResult zeroed = zeroVolume(m_partitionFd.get(), true, bytes, m_options.zeroMethod,
                                         [&](std::int32_t percent) {
                                             reached = percent;
                                             stopped = !m_report.progress(percent);
                                             return !stopped;
                                         });
    if (zeroed.outcome == ZeroOutcome::Done) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // 160 bytes hold the fixed text, the seconds and the method name; snprintf cuts off a
        // longer line.
        char line[160];
        std::snprintf(line, sizeof line, "Zeros written in %.1f s (%s)", seconds,
                      zeroed.method.c_str());
        m_report.text(line);
        return true;
    }
    // The table is new already: the partition gets a fresh empty file system all the same, so
    // the stick is never left without one.
    m_report.text(stopped ? "Stopped at your request after " + std::to_string(reached) +
                                "% of the zeros."
                          : zeroed.error + ".");
    m_report.text("Writing a fresh empty " + displayName(m_plan.kind) +
                  " file system (a quick format) so that the drive stays usable.");
    // Clears the signature areas, as a quick format does, because the zeros stopped part of the
    // way through.
    wipeSignatureAreas(m_partitionFd.get(), bytes);
    // The tool's progress ticks stay at the percent the zeros had reached.
    const std::string failure = createFileSystem(reached);
    m_report.text(failure.empty() ? "The drive holds a fresh empty " + displayName(m_plan.kind) +
                                        " file system; not all of its old data was overwritten."
                                  : failure + " Format the drive again.");
    // The run is reported as not finished even when the fresh file system was made, and returning
    // false keeps formatPartition from reporting its own finish.
    m_report.finished(false);
    return false;
}

std::string WholeDeviceRun::createFileSystem(std::int32_t tickPercent) {
    // The tool opens the partition exclusively itself.
    m_partitionFd.reset();
    // A cluster size of 0 leaves the choice to the tool and leaves the cluster text out of the
    // message.
    const std::string clusters =
        m_plan.clusterSize != 0 ? ", clusters of " + std::to_string(m_plan.clusterSize) + " bytes"
                                : "";
    m_report.text("Creating " + displayName(m_plan.kind) + clusters + " on " + m_partitionPath +
                  " with " + m_tool);
    bool toolSaysFailed = false;
    std::vector<std::string> arguments =
        mkfsArguments(m_plan, m_tool, m_partitionPath, false, m_options.oemCodePage);
    if (m_plan.kind == FileSystemKind::Ntfs) {
        // Where the partition starts, which mkntfs cannot ask of every kernel (a loop
        // device's partition), and the geometry Windows expects of a stick.
        arguments.insert(arguments.end() - 1,
                         {"-p", std::to_string(m_table.partitionStartBytes() / m_sectorSize), "-S",
                          "63", "-H", "255"});
    }
    const ToolRunResult run = runTool(
        arguments,
        [&](std::string_view line) {
            // mkfs.exfat says "exFAT format fail!" and may still exit with 0.
            toolSaysFailed = toolSaysFailed || line.find("format fail") != std::string_view::npos;
            m_report.text(line);
        },
        [&] { m_report.progress(tickPercent); });
    if (!run.started) {
        return run.error + ".";
    }
    // A tool that started counts as failed on a run error, on a non-zero exit status, or on any
    // line that contains "format fail".
    if (!run.error.empty() || run.exitStatus != 0 || toolSaysFailed) {
        return toolOf(m_family) + " failed (exit status " + std::to_string(run.exitStatus) +
               "): the drive may hold no usable file system.";
    }
    // When fatLabelStandIn returns text, the planned label is written afterwards with
    // writeFatLabel. If that write fails, the drive keeps standIn as its label, as the failure
    // text says.
    if (const std::string standIn = fatLabelStandIn(m_plan.labelOem); !standIn.empty()) {
        if (std::string error = writeFatLabel(m_partitionPath, true, standIn, m_plan.labelOem);
            !error.empty()) {
            return error + ": the drive holds the new file system with the label " + standIn + ".";
        }
    }
    return {};
}

}  // namespace

void formatWholeDevice(VolumeDevices& devices, const LinuxFormatOptions& options,
                       const FormatExArguments& arguments, FormatCallback callback) {
    // The run object lives only for this call; every outcome reaches the caller through the
    // callback.
    WholeDeviceRun(devices, options, arguments, callback).execute();
}

std::optional<PlanRefusal> wholeDeviceRefusal(VolumeDevices& devices,
                                              const LinuxFormatOptions& options,
                                              const FormatExArguments& arguments) {
    // Passes a null callback; the answer is the refusal that checkOnly returns.
    return WholeDeviceRun(devices, options, arguments, nullptr).checkOnly();
}

}  // namespace calvora::platform::linux_os
