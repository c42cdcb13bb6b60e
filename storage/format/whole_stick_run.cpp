#include "storage/format/whole_stick_run.h"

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

#include "platform/linux/text_encoding.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/format/fat_label.h"
#include "storage/format/format_tool_run.h"
#include "storage/format/format_zeroing.h"
#include "storage/format/kernel_partitions.h"
#include "storage/format/partition_table_writer.h"
#include "storage/format/run_report.h"
#include "storage/format/run_steps.h"
#include "storage/format/signature_wipe.h"

namespace calvora::storage::format {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// How long the new partition's device node may take to appear, and udev's probe of it to let go.
constexpr auto kDeviceWait = std::chrono::seconds(5);
constexpr auto kDeviceLook = std::chrono::milliseconds(50);
// udev probes a disk's partitions again right after the disk was written and closed (its
// watch); while it holds the old partition open, BLKRRPART and BLKPG answer EBUSY. Its probe
// takes moments, so a busy answer is asked again for this long.
constexpr auto kBusyWait = std::chrono::seconds(3);

// Calls `ioctlCall` (0 or an errno) until it is not busy, or kBusyWait has passed.
template <typename Call>
int whileBusy(Call ioctlCall) {
    const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
    int error = ioctlCall();
    while (error == EBUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kDeviceLook);
        error = ioctlCall();
    }
    return error;
}

// One whole-device run from start to end: the checks, then (the check for bad and fake
// capacity over the disk when asked) wipe → table → tell the kernel → format the partition.
// The steps it shares with the volume run are RunSteps'.
class WholeStickRun {
public:
    WholeStickRun(VolumeDevices& devices, const LinuxFormatOptions& options,
                  const platform::FormatExArguments& arguments, platform::FormatCallback callback)
        : m_devices(devices), m_steps(devices, options, arguments, callback) {}

    void execute() {
        if (!allChecksPass() || !m_steps.lastChanceToStop()) {
            return;
        }
        // The disk is the target until the partition is made: a check, and a rescue after it,
        // cover the whole medium. The check reads past the cache, through a direct descriptor
        // of its own (libfdisk and libblkid write the disk's through it).
        Descriptor direct(::open(m_diskPath.c_str(), O_RDWR | O_DIRECT | O_CLOEXEC));
        if (!m_steps.checkCapacityWhenAsked(direct.get() >= 0 ? direct.get() : diskFd(),
                                            m_diskBytes, disk()) ||
            !fitTheRealCapacity()) {
            return;
        }
        m_steps.writesBegin();
        // Each step reaches the disk through its held descriptor, but libblkid and the kernel
        // also read it by name: the medium is checked to be the chosen one before each.
        const auto chosen = [this] { return m_steps.stillTheChosenMedium(); };
        if (chosen() && wipeSignatures() && chosen() && writeTable() && chosen() &&
            tellTheKernel()) {
            // The stick stays the drive the user chose, whichever of its volumes that was.
            m_devices.giveRootTo(m_steps.driveRoot(), m_partitionPath);
            formatPartition();
        }
    }

    std::optional<PlanRefusal> dryRun() {
        m_steps.setDryRun();
        allChecksPass();
        return m_steps.report().refusal();
    }

private:
    // The checks, in order; nothing is written, and nothing unmounted before releaseDisk.
    bool allChecksPass() {
        return findDisk() && m_steps.chooseFileSystem() && releaseDisk() && openDisk() &&
               layOutTable() && planFileSystem();
    }
    bool findDisk();
    bool releaseDisk();
    bool openDisk();
    bool layOutTable();
    bool planFileSystem();
    // After a check that found less than the stick claims: the partition and its file system
    // laid out again to end at what it holds; false (the end reported) when nothing fits there.
    bool fitTheRealCapacity();
    // The writes.
    bool wipeSignatures();
    bool writeTable();
    // The new table as the medium holds it, past every cache: empty when it is the one laid
    // out, else what the disk reads back as.
    std::string tableAsWritten();
    bool tellTheKernel();
    void formatPartition();
    // Helpers of the writes.
    bool addPartitionToTheKernel();
    bool openPartition();
    // A failure after the first write: the disk's own reading closes the report.
    void fail(const std::string& reason) { m_steps.failAfterWrites(reason, m_diskPath); }

    std::string disk() const { return m_steps.root() + " (" + m_diskPath + ")"; }
    int diskFd() { return m_steps.target().fd.get(); }

    VolumeDevices& m_devices;
    RunSteps m_steps;
    std::string m_diskPath;
    std::string m_oldLayout;
    std::uint64_t m_diskBytes = 0;
    std::uint32_t m_sectorSize = 512;
    NewPartitionTable m_table;
    std::string m_partitionPath;
};

bool WholeStickRun::findDisk() {
    const std::optional<VolumeDevice> device = m_steps.findDrive();
    if (!device) {
        return false;
    }
    if (device->isImageFile || (m_diskPath = discovery::wholeDiskOf(device->path)).empty()) {
        m_steps.report().fail(0, m_steps.root() + " (" + device->path +
                                     ") is not a disk: only a whole stick or card gets a new "
                                     "partition table. Nothing was written.");
        return false;
    }
    return m_steps.obeysTheDriveRules(*device, disk(), true);
}

bool WholeStickRun::releaseDisk() {
    if (m_steps.dryRun()) {
        // A check alone unmounts nothing.
        return true;
    }
    return m_steps.exclusiveUse(m_devices.releaseWholeDisk(m_steps.driveRoot()), disk(),
                                "a program holds it or one of its partitions, or a partition "
                                "cannot be unmounted. Close the programs that use it and try "
                                "again; nothing was written.");
}

bool WholeStickRun::openDisk() {
    Reporter& report = m_steps.report();
    RunTarget& target = m_steps.target();
    target.path = m_diskPath;
    target.isBlockDevice = true;
    // O_EXCL on a whole disk fails while any of its partitions is mounted or held so.
    const int flags = m_steps.dryRun() ? O_RDONLY | O_CLOEXEC : O_RDWR | O_EXCL | O_CLOEXEC;
    target.fd.reset(::open(m_diskPath.c_str(), flags));
    const int error = errno;
    if (m_steps.refusesWrites(target.fd.get(), error, disk())) {
        return false;
    }
    if (target.fd.get() < 0) {
        if (error == EBUSY) {
            report.fail(fmifs_code::kVolumeInUse,
                        disk() +
                            " is in use: another program holds it open, or one of its "
                            "partitions is mounted. Nothing was written.");
        } else {
            report.fail(
                error == EACCES || error == EPERM ? fmifs_code::kAccessDenied : 0,
                "Cannot open " + disk() + " (" + std::strerror(error) + "): nothing was written.");
        }
        return false;
    }
    int sectorSize = 0;
    if (ioctl(diskFd(), BLKGETSIZE64, &m_diskBytes) != 0 ||
        ioctl(diskFd(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) {
        report.fail(0, "Cannot read the size of " + disk() + " (" + std::strerror(errno) +
                           "): nothing was written.");
        return false;
    }
    m_sectorSize = static_cast<std::uint32_t>(sectorSize);
    target.geometry = {m_diskBytes, m_sectorSize};
    m_steps.rememberTheChosenMedium();
    if (std::optional<discovery::DiskLayoutFacts> facts = discovery::readDiskLayout(m_diskPath)) {
        m_oldLayout = discovery::oddLayoutOf(*facts);
    }
    return m_steps.removeStaleKernelPartitions(diskFd(), m_diskPath);
}

bool WholeStickRun::layOutTable() {
    // In memory only: the partition's size decides what file system fits.
    if (std::string error =
            m_table.layOut(diskFd(), m_diskPath, m_steps.arguments().partitionEndBytes);
        !error.empty()) {
        m_steps.report().fail(0, disk() + ": " + error + ". Nothing was written.");
        return false;
    }
    return true;
}

bool WholeStickRun::planFileSystem() {
    if (!m_steps.plan({m_table.partitionBytes(), m_sectorSize})) {
        return false;
    }
    if (std::string error = m_table.setTypeFor(m_steps.formatPlan().kind); !error.empty()) {
        m_steps.report().fail(0, disk() + ": " + error + ". Nothing was written.");
        return false;
    }
    return true;
}

bool WholeStickRun::fitTheRealCapacity() {
    const std::optional<std::uint64_t> real = m_steps.realCapacityFound();
    const std::uint64_t end = m_table.partitionStartBytes() + m_table.partitionBytes();
    if (!real || *real >= end) {
        return true;
    }
    m_steps.writesBegin();
    if (*real < kSmallestPartitionEnd) {
        m_steps.noFileSystemFits(*real, ": too little for a partition, so none was made.",
                                 m_diskPath);
        return false;
    }
    if (std::string error = m_table.layOut(diskFd(), m_diskPath, *real); !error.empty()) {
        fail(disk() + ": " + error + ".");
        return false;
    }
    if (!m_steps.fitTo({m_table.partitionBytes(), m_sectorSize}, *real, m_diskPath)) {
        return false;
    }
    if (std::string error = m_table.setTypeFor(m_steps.formatPlan().kind); !error.empty()) {
        fail(disk() + ": " + error + ".");
        return false;
    }
    return true;
}

bool WholeStickRun::wipeSignatures() {
    Reporter& report = m_steps.report();
    report.text("Using the whole disk " + m_diskPath + " (" + reportSizeText(m_diskBytes) + ")" +
                (m_oldLayout.empty() ? std::string() : "; it held " + m_oldLayout) + ".");
    std::vector<std::string> wiped;
    std::string error;
    // Each old partition's own signatures first, while the table still says where they are.
    if (std::optional<discovery::ProbedPartitionTable> old =
            discovery::probePartitionTable(m_diskPath)) {
        for (const discovery::ProbedPartition& partition : old->partitions) {
            std::optional<std::vector<std::string>> found =
                wipeAllSignatures(diskFd(), partition.startBytes, partition.sizeBytes, error);
            if (!found) {
                fail("Cannot wipe " + disk() + ": " + error + ".");
                return false;
            }
            wiped.insert(wiped.end(), found->begin(), found->end());
        }
    }
    std::optional<std::vector<std::string>> found = wipeAllSignatures(diskFd(), 0, 0, error);
    if (!found) {
        fail("Cannot wipe " + disk() + ": " + error + ".");
        return false;
    }
    wiped.insert(wiped.end(), found->begin(), found->end());
    std::string names;
    for (const std::string& name : wiped) {
        names += (names.empty() ? "" : ", ") + name;
    }
    report.text(wiped.empty() ? "No old signatures to wipe on " + m_diskPath
                              : "Wiped the old signatures of " + m_diskPath + ": " + names);
    return true;
}

bool WholeStickRun::writeTable() {
    if (std::string error = m_table.write(); !error.empty()) {
        if (deviceHasGone(diskFd())) {
            m_steps.endAsGone("no file system was written.");
            return false;
        }
        fail(disk() + ": " + error + ".");
        return false;
    }
    // A stick that refuses the write says so only when the cache is flushed.
    if (::fsync(diskFd()) != 0) {
        const int error = errno;
        if (deviceHasGone(diskFd(), error)) {
            m_steps.endAsGone("no file system was written.");
            return false;
        }
        fail("The new partition table did not reach the drive (" +
             std::string(std::strerror(error)) + "): the drive failed a write.");
        return false;
    }
    if (std::string readBack = tableAsWritten(); !readBack.empty()) {
        fail("The new partition table did not reach the drive: it reads back as " + readBack + ".");
        return false;
    }
    m_steps.report().text(
        std::string("Wrote a new ") + (m_table.isGpt() ? "GPT" : "MBR") +
        " partition table: one partition from " +
        std::to_string(m_table.partitionStartBytes() / kMiB) + " MiB to " +
        (m_steps.arguments().partitionEndBytes == 0 && !m_steps.realCapacityFound()
             ? std::string("the end")
             : std::to_string((m_table.partitionStartBytes() + m_table.partitionBytes()) / kMiB) +
                   " MiB") +
        " (" + reportSizeText(m_table.partitionBytes()) + ", " + m_table.typeName() + ")");
    return true;
}

std::string WholeStickRun::tableAsWritten() {
    ::ioctl(diskFd(), BLKFLSBUF, 0);
    const std::optional<discovery::ProbedPartitionTable> table =
        discovery::probePartitionTable(m_diskPath);
    if (table && table->type == (m_table.isGpt() ? "gpt" : "dos") &&
        table->partitions.size() == 1 && table->partitions.front().number == 1 &&
        table->partitions.front().startBytes == m_table.partitionStartBytes() &&
        table->partitions.front().sizeBytes == m_table.partitionBytes()) {
        return {};
    }
    return RunSteps::whatItReadsBackAs(m_diskPath);
}

bool WholeStickRun::tellTheKernel() {
    m_partitionPath = discovery::partitionDevicePath(m_diskPath, 1);
    // A loop device drops the partitions it was told of when its binding ends only when it
    // scans for partitions; without that they would outlive it and meet the next image.
    keepPartitionsToTheBinding(diskFd());
    // The kernel reads the new table itself where it can; a loop device without partition
    // scanning, or a kernel built without the parsers, is told of the partition by hand.
    // BLKRRPART's own answer tells less than what the kernel lists afterwards.
    whileBusy([this] { return ::ioctl(diskFd(), BLKRRPART) == 0 ? 0 : errno; });
    const std::vector<KernelPartition> known = kernelPartitions(m_diskPath);
    const bool fits = known.size() == 1 && known.front().number == 1 &&
                      known.front().startBytes == m_table.partitionStartBytes() &&
                      known.front().sizeBytes == m_table.partitionBytes();
    if (fits) {
        m_steps.report().text("The kernel read the new partition table: " + m_partitionPath);
        return true;
    }
    return addPartitionToTheKernel();
}

bool WholeStickRun::addPartitionToTheKernel() {
    for (const KernelPartition& stale : kernelPartitions(m_diskPath)) {
        if (int error = whileBusy([&] { return deleteKernelPartition(diskFd(), stale.number); });
            error != 0) {
            fail("The kernel still holds partition " + std::to_string(stale.number) + " of " +
                 m_diskPath + " (" + std::strerror(error) +
                 "): the new table is written; remove the stick, put it back and format its "
                 "partition.");
            return false;
        }
    }
    const KernelPartition partition{1, m_table.partitionStartBytes(), m_table.partitionBytes()};
    if (int error = addKernelPartition(diskFd(), partition); error != 0) {
        fail("The kernel was not told of " + m_partitionPath + " (" + std::strerror(error) +
             "): the new table is written; remove the stick, put it back and format its "
             "partition.");
        return false;
    }
    m_steps.report().text("Told the kernel of the new partition " + m_partitionPath + " (BLKPG)");
    return true;
}

void WholeStickRun::formatPartition() {
    // The partition is formatted alone from here on; the disk is let go.
    if (!openPartition()) {
        return;
    }
    m_steps.formatTarget(m_table.partitionStartBytes() / m_sectorSize);
}

bool WholeStickRun::openPartition() {
    RunTarget& target = m_steps.target();
    target.fd.reset();
    // The device node comes a moment after the kernel knows the partition, and udev probes the
    // new partition for a moment once it is there.
    const auto deadline = std::chrono::steady_clock::now() + kDeviceWait;
    int error = 0;
    for (;;) {
        target.fd.reset(::open(m_partitionPath.c_str(), O_RDWR | O_EXCL | O_DIRECT | O_CLOEXEC));
        error = errno;
        if (target.fd.get() >= 0 || (error != ENOENT && error != EBUSY && error != ENXIO) ||
            std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        m_steps.report().progress(0);
        std::this_thread::sleep_for(kDeviceLook);
    }
    if (target.fd.get() < 0) {
        fail("Cannot open the new partition " + m_partitionPath + " (" + std::strerror(error) +
             "): format it on its own.");
        return false;
    }
    target.path = m_partitionPath;
    target.geometry = {m_table.partitionBytes(), m_sectorSize};
    return m_steps.adoptPartitionOfTheChosenMedium();
}

}  // namespace

void formatWholeStick(VolumeDevices& devices, const LinuxFormatOptions& options,
                      const platform::FormatExArguments& arguments,
                      platform::FormatCallback callback) {
    WholeStickRun(devices, options, arguments, callback).execute();
}

std::optional<PlanRefusal> wholeStickRefusal(VolumeDevices& devices,
                                             const LinuxFormatOptions& options,
                                             const platform::FormatExArguments& arguments) {
    return WholeStickRun(devices, options, arguments, nullptr).dryRun();
}

}  // namespace calvora::storage::format
