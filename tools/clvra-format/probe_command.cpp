#include "clvra_format/probe_command.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "clvra_format/drive_text.h"
#include "clvra_format/format_run.h"
#include "platform/linux/linux_process.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/probe_via_service.h"
#include "storage/discovery/drive_table.h"
#include "storage/format/capacity_probe.h"
#include "storage/format/device_probe.h"
#include "storage/format/run_report.h"

namespace calvora::tools {
namespace {

using storage::VolumeDevice;
using storage::discovery::DriveTable;

int refuse(const std::string& why) {
    std::fprintf(stderr, "clvra-format: %s; nothing was written\n", why.c_str());
    return kExitFailed;
}

// The device behind the target, with every refusal a format would give for its kind of drive
// that this process can see (the service judges a user's again, as root).
std::optional<VolumeDevice> probedDevice(const FormatOptions& options, DriveTable& table,
                                         std::string& why) {
    std::optional<platform::DriveRoot> root = driveRootOf(options.target);
    if (!root) {
        storage::discovery::AttachResult attached = table.attach(options.target);
        if (!attached.ok()) {
            why = options.target + ": " + attached.error;
            return std::nullopt;
        }
        root = attached.root;
    }
    std::optional<VolumeDevice> device = table.deviceFor(*root);
    if (!device || device->path.empty()) {
        why = "there is no drive " + root->text() + " with a device behind it";
        return std::nullopt;
    }
    if (std::optional<std::string> refusal = storage::format::probeRefusal(
            *device, options.target + " (" + device->path + ")", options.allowFixed)) {
        why = *refusal;
        return std::nullopt;
    }
    return device;
}

// The probe puts back what it writes, but a stick pulled during it keeps the tags: asked as a
// format is, without a terminal only with --yes.
bool confirmProbe(const std::string& what) {
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr, "clvra-format: not asking without a terminal; pass --yes to %s\n",
                     what.c_str());
        return false;
    }
    std::fprintf(stderr, "Do not pull the stick before the probe ends.\nShall I %s? [y/N] ",
                 what.c_str());
    std::fflush(stderr);
    std::string answer;
    return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

// Asked before the probe, unless --yes answered it already.
bool probeAgreed(const FormatOptions& options, const VolumeDevice& device, std::uint64_t bytes) {
    return options.yes || confirmProbe("probe " + options.target + " (" + device.path + ", " +
                                       driveTypeName(device.type) + ", " +
                                       sizeText(static_cast<std::int64_t>(bytes)) +
                                       "), putting back every block the probe writes");
}

// What the probe found, and the exit status it comes to.
int probeVerdict(bool done, bool stopped, const std::string& error, bool holdsAll, bool kept) {
    if (stopped) {
        std::fprintf(stderr, "clvra-format: the probe was stopped\n");
        return kExitFailed;
    }
    if (!done) {
        std::fprintf(stderr, "clvra-format: %s\n", error.c_str());
        return kExitFailed;
    }
    return holdsAll && kept ? kExitFormatted : kExitFailed;
}

// A user's probe of a device goes to the disk service, which judges the drive again as root
// and asks polkit as for a format: the probe writes, though it puts everything back.
int probeThroughTheService(const FormatOptions& options, const VolumeDevice& device,
                           bool (*interrupted)()) {
    storage::client::DiskServiceClient service{storage::client::diskServiceCommand(
        platform::linux_os::LinuxProgramLocation().programFolder())};
    const storage::client::ServiceProbeVerdict verdict = storage::client::probeViaService(
        service, device.path, options.allowFixed,
        [](const std::string& line) { std::printf("%s\n", line.c_str()); },
        [interrupted] { return !interrupted(); });
    if (verdict.refusal) {
        return refuse(*verdict.refusal);
    }
    return probeVerdict(verdict.done, verdict.stopped, verdict.error, verdict.holdsAll,
                        verdict.kept);
}

}  // namespace

int probeTarget(const FormatOptions& options, bool (*interrupted)()) {
    // A drive named as --list names it is found among every volume; a path needs no letter.
    DriveTable table({}, driveRootOf(options.target)
                             ? storage::discovery::DriveTableScope::EveryVolume
                             : storage::discovery::DriveTableScope::NamedOnly);
    std::string why;
    std::optional<VolumeDevice> device = probedDevice(options, table, why);
    if (!device) {
        return refuse(why);
    }
    if (!device->isImageFile && ::geteuid() != 0) {
        if (!probeAgreed(options, *device, device->sizeBytes)) {
            return refuse("not probed");
        }
        return probeThroughTheService(options, *device, interrupted);
    }
    storage::format::Descriptor fd(storage::format::openForProbe(*device, why));
    if (fd.get() < 0) {
        return refuse(why);
    }
    const std::uint64_t claimed = storage::format::claimedBytes(fd.get());
    if (!probeAgreed(options, *device, claimed)) {
        return refuse("not probed");
    }
    const storage::format::ProbeResult result = storage::format::probeCapacity(
        fd.get(), claimed, true, [interrupted](std::int32_t) { return !interrupted(); });
    for (const std::string& line : storage::format::probeFindingLines(result, true)) {
        std::printf("%s\n", line.c_str());
    }
    return probeVerdict(result.outcome == storage::format::CheckOutcome::Done,
                        result.outcome == storage::format::CheckOutcome::Stopped, result.error,
                        !result.realCapacity && result.badSamples.empty(),
                        result.restored || !result.wroteAnything);
}

}  // namespace calvora::tools
