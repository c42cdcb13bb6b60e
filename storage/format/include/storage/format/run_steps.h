#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_root.h"
#include "platform/format_library.h"
#include "storage/format/capacity_check.h"
#include "storage/format/format_plan.h"
#include "storage/format/linux_format_library.h"
#include "storage/format/run_report.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::format {

// What a run writes the file system on: the chosen volume itself, or the new partition of a
// stick given back whole. Open for reading and writing (a block device with O_DIRECT).
struct RunTarget {
    std::string path;
    bool isBlockDevice = false;
    Descriptor fd;
    VolumeGeometry geometry;
};

// A medium as the kernel tells it apart: the device number and its disk's sequence number,
// which changes with every new medium (and every new binding of a loop device).
struct MediumIdentity {
    dev_t device = 0;
    std::uint64_t diskSequence = 0;
    bool operator==(const MediumIdentity&) const = default;
};

// The medium behind an open block device; none for anything else.
std::optional<MediumIdentity> mediumOf(int fd);

// The steps every "FormatEx" run is made of, whatever it formats: the volume as it is
// (VolumeRun, linux_format_library.cpp) or the whole stick with a new partition table
// (whole_stick_run.cpp). Each step either goes on (true) or has reported the end of the run
// (false).
//
// The run's verdict is what the medium holds. Before the first write is issued, a failure
// says the drive is as it was. From then on, even a write that failed may have changed part
// of the medium: a stop or a failed write gets the rescue (a fresh empty file system of the
// requested kind), and the closing line says what the drive reads back as. Success is told
// only after the new file system's type and label were read back from the medium, past
// every cache.
class RunSteps {
public:
    RunSteps(VolumeDevices& devices, const LinuxFormatOptions& options,
             const platform::FormatExArguments& arguments, platform::FormatCallback callback);

    Reporter& report() { return m_report; }
    const std::string& root() const { return m_root; }
    // The drive root the run was given: a letter, or a volume path.
    const platform::DriveRoot& driveRoot() const { return m_driveRoot; }
    FileSystemFamily family() const { return m_family; }
    const FormatPlan& formatPlan() const { return m_plan; }
    RunTarget& target() { return m_target; }
    const LinuxFormatOptions& options() const { return m_options; }
    const platform::FormatExArguments& arguments() const { return m_arguments; }
    // A check alone: nothing is written, unmounted or changed.
    bool dryRun() const { return m_dryRun; }
    void setDryRun() { m_dryRun = true; }

    // The checks: nothing is written.
    //
    // The device behind the root's drive letter; none (the end reported) when the root names
    // no drive or no device stands behind it.
    std::optional<VolumeDevice> findDrive();
    // The running system's disks never; fixed drives only when the caller allows them. A
    // volume may also be a RAM or remote drive; the whole stick is a removable disk.
    // `drive` names it in the report.
    bool obeysTheDriveRules(const VolumeDevice& device, const std::string& drive, bool wholeDisk);
    // The file system asked for, its tool and its label.
    bool chooseFileSystem();
    // The drive table's answer to the request for exclusive use, as the report words it.
    // `inUse` says what "in use" means for this run.
    bool exclusiveUse(ExclusiveUse answer, const std::string& drive, const std::string& inUse);
    // The medium refuses writes (a lock switch, a read-only device), as the kernel's flag on
    // the device just opened at fd says, or the open's openError (EROFS) when it failed; a
    // check opens for reading only, and a read-only loop device opens for writing too.
    bool refusesWrites(int fd, int openError, const std::string& drive);
    // Partitions the kernel lists for the disk open at diskFd that no partition table on its
    // medium holds (a loop device's, told by hand before its image was changed) are removed,
    // so no tool refuses the disk after the zeros; refused when one cannot be.
    bool removeStaleKernelPartitions(int diskFd, const std::string& diskPath);
    // What will be written on a volume of this geometry.
    // The plan made again after writes began (for the real capacity a check found): the
    // refusal, unreported, when nothing fits.
    std::optional<PlanRefusal> planAgain(const VolumeGeometry& geometry);
    bool plan(const VolumeGeometry& geometry);
    // The engine's last word before the first write: a stop asked now changes nothing.
    bool lastChanceToStop() { return m_report.lastChanceToStop(); }

    // The medium of the open target (a block device) is the one the run was asked for: every
    // later step makes sure it still is. A tool that names the device by path is given the
    // descriptor this process holds (/proc/self/fd/N). The path is checked right before the
    // first write, when the device is taken into that hold, and at the end; between them every
    // step reaches the device through the hold, whose medium is checked after each. So a
    // medium swapped in meanwhile is never formatted unnoticed.
    void rememberTheChosenMedium();
    // The target is now the new partition, opened by name: it must lie on the chosen medium.
    bool adoptPartitionOfTheChosenMedium();
    // The held descriptor and the target's path still lead to the chosen medium; false (the
    // end reported: "not the device that was chosen") when either does not.
    bool stillTheChosenMedium();

    // The writes.
    //
    // The check for bad and fake capacity over bytes [0, bytes) of fd, when the caller asked
    // for it: the whole surface for a full format, the probe for a quick one; its findings
    // decide the run's end. `what` names the drive.
    bool checkCapacityWhenAsked(int fd, std::uint64_t bytes, const std::string& what);
    // Before the first write of a volume's check (quick or full): the probe over bytes [0,
    // bytes) of fd, which puts back every block it overwrote. On a fake stick a volume's later
    // blocks land on the stick's first ones: on its partition table and on other partitions,
    // which the probe writes only to restore them, and which nothing after it reaches, for the
    // check and the file system then end at what the volume really holds. For a quick format
    // the probe is the check; a full one's check (checkCapacityWhenAsked) then covers only the
    // part the probe found real.
    bool probeVolumeWhenAsked(int fd, std::uint64_t bytes, const std::string& what);
    // What the check found the medium really holds, when that is less than it claims.
    std::optional<std::uint64_t> realCapacityFound() const {
        return m_checkFindings ? m_checkFindings->realCapacity() : std::nullopt;
    }
    // After a check that found less than the medium claims (realBytes): the plan made again
    // for a volume of this geometry, which ends at the real capacity, and the run's end says
    // so. False (the end reported) when no file system fits there: then none is left for
    // anything to find on the part the medium holds (read back from `readablePath`, by
    // default the target).
    bool fitTo(const VolumeGeometry& geometry, std::uint64_t realBytes,
               const std::string& readablePath = {});
    // "This stick holds 24.0 MiB although it claims 64.0 MiB", after a check that found so.
    std::string holdsLessText(std::uint64_t realBytes) const;
    // Ends the run on a stick that holds too little for any file system: `why`, after the
    // signature areas of the part it holds were wiped, so no old file system claims more.
    void noFileSystemFits(std::uint64_t realBytes, const std::string& why,
                          const std::string& readablePath = {});
    // A write is about to be issued outside the steps below (the new partition table): from
    // now on a failure gets the rescue and the closing line, never "as it was".
    void writesBegin() { m_wroteAlready = true; }
    // Zeros (full) or the signature areas (quick), the file system, its read-back and the
    // run's end: everything that follows once the target is open. Where the target starts on
    // its disk, in the plan's sectors, when the kernel may not know it yet (a new partition).
    void formatTarget(std::optional<std::uint64_t> partitionStartSector = std::nullopt);
    // Ends a run that failed after its first write: the reason, what the drive holds now
    // (read from `readablePath`, by default the target), the unsuccessful end.
    void failAfterWrites(const std::string& reason, const std::string& readablePath = {});
    // Ends a run whose drive has gone: what became of its work, and the unsuccessful end.
    void endAsGone(std::string_view what);
    // What the medium at path reads back as, past every cache: "FAT16 \"OLD\"", "no file
    // system that can be read".
    // With `bytes`, only the first bytes are looked at (a file system made to fit a fake stick).
    static std::string whatItReadsBackAs(const std::string& path, std::uint64_t bytes = 0);

private:
    bool probeCapacityWhenQuick(int fd, std::uint64_t bytes, const std::string& what);
    struct ProbedVolume {
        bool keepData = false;  // every block the probe overwrote is put back
        // Where the probed volume starts on its disk, which wraps at what it holds.
        std::uint64_t startBytes = 0;
    };
    // The probe over [0, bytes) of fd and its report lines; its findings become the check's.
    // runPercent turns the probe's percentage into the run's.
    bool probeCapacity(int fd, std::uint64_t bytes, const std::string& what,
                       const ProbedVolume& volume,
                       const std::function<std::int32_t(std::int32_t)>& runPercent);
    PlanResult planFor(const VolumeGeometry& geometry) const;
    // Whether the device the run holds has lost its medium (pulled out), rather than another
    // medium having come in its place.
    bool heldDeviceHasGone(int held) const;
    // After a failure: the stick is being pulled out. A pulled stick fails its writes a moment
    // before the kernel removes it, so a failure whose medium no longer reads waits for that.
    bool goneAfterFailure() const;
    // The held descriptor (the target's, before one is held) still reaches the chosen medium:
    // enough after a step that reached the device only through it; false (the end reported)
    // when it does not. The path is checked as well where no descriptor is held.
    bool stillHoldingTheChosenMedium();
    void mediumChanged();
    bool zeroTarget();
    bool wipeTarget();
    // The percentage the zeros reached stays on show while the rescue runs. writeFailed: the
    // drive has just failed a write, which the report says.
    void rescueAfter(const std::string& why, std::int32_t reached, bool writeFailed);
    bool replanForTheTargetAsItIs();
    // Runs the mkfs tool (and the label writer); ticks report the given percentage. Empty on
    // success, else why not; none when the medium changed (the end reported).
    std::optional<std::string> createFileSystem(std::int32_t tickPercent);
    // Where the tools and probes reach the target: the held descriptor's /proc/self/fd/N, or
    // the path of an image file.
    std::string reachablePath() const;
    // The file system and label that were asked for, read back from the medium; false (the
    // end reported) when they are not what it holds.
    bool readBack();
    void finish();
    std::string drive() const { return m_root + " (" + m_target.path + ")"; }

    VolumeDevices& m_devices;
    const LinuxFormatOptions& m_options;
    const platform::FormatExArguments& m_arguments;
    Reporter m_report;
    std::string m_root;
    platform::DriveRoot m_driveRoot;
    bool m_dryRun = false;
    FileSystemFamily m_family = FileSystemFamily::Fat32;
    std::string m_tool;
    FormatPlan m_plan;
    RunTarget m_target;
    std::optional<MediumIdentity> m_chosen;
    // A hold on the target that is not exclusive, so the tools may open it exclusively through
    // it; from the file system's creation to the run's end.
    Descriptor m_held;
    std::optional<std::uint64_t> m_partitionStartSector;
    // A write was issued already (the check's pattern, a new table): a stop or a failure now
    // needs the rescue.
    bool m_wroteAlready = false;
    std::optional<CheckFindings> m_checkFindings;
    // The volume was probed before its first write: a quick format's check is done.
    bool m_probedFirst = false;
    // The probe found the volume's later blocks landing on earlier ones of the stick.
    bool m_probeFoundAWrap = false;
    std::optional<std::uint64_t> m_fittedBytes;
};

}  // namespace calvora::storage::format
