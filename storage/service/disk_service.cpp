/*
 * Serves a line protocol for one caller. run reads request lines and answer parses each, refusing
 * all but a matching hello until one arrives. It then takes one drive-table scan for the request
 * and dispatches it to a handler that sends a single reply. Handlers locate devices through find,
 * which checks the device identity before attaching it to the table. They judge a device through
 * callerDevice and refusalFor, which apply the caller's drive type and the polkit authorization
 * for fixed drives. A format run gives the format library a CallersDevice and relays each library
 * callback to the caller through a global pointer, waiting for the caller's answer. Mounts made
 * for the caller are undone when run ends.
 */
#include "storage/service/disk_service.h"
#include "storage/seams/callback_codes.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/linux/text_encoding.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/power_off_check.h"
#include "storage/discovery/volume_probe.h"
#include "storage/format/capacity_probe.h"
#include "storage/format/device_probe.h"
#include "storage/format/kernel_removal.h"
#include "storage/format/linux_format_library.h"
#include "storage/format/run_report.h"
#include "storage/protocol/device_identity.h"
#include "storage/service/caller_rules.h"

namespace calvora::storage::service {
namespace lx = platform::linux_os;
namespace {

// The format library's callback carries no context: the service whose run is going.
DiskService* g_running = nullptr;

// With no run going it answers 1, the same value relay gives for "go on".
std::uint8_t relayCallback(std::uint32_t code, std::uint32_t, void* data) {
    return g_running != nullptr ? g_running->relay(code, data) : 1;
}

// Each byte becomes one UTF-16 unit, which holds for ASCII text such as roots and file-system
// names.
std::u16string utf16Of(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Refused and any value the switch doesn't name both give "refused".
const char* outcomeName(ExclusiveUse outcome) {
    switch (outcome) {
        case ExclusiveUse::Granted:
            return "granted";
        case ExclusiveUse::InUse:
            return "in-use";
        case ExclusiveUse::NoPermission:
            return "no-permission";
        case ExclusiveUse::ReadOnly:
            return "read-only";
        case ExclusiveUse::Refused:
            break;
    }
    return "refused";
}

}  // namespace

// The caller's root (its letter, or a volume path) stands for one device: the one the request
// named, while it is still that device, with the caller's type and rules for it. The root is
// the caller's name of the drive only; the device is reached through this table's own root.
class CallersDevice final : public VolumeDevices {
public:
    // callerRoot is the only root the methods accept; tableRoot is how the table reaches the same
    // device.
    CallersDevice(DiskService& service, platform::DriveRoot callerRoot,
                  platform::DriveRoot tableRoot, protocol::DeviceIdentity identity)
        : m_service(service),
          m_callerRoot(std::move(callerRoot)),
          m_tableRoot(std::move(tableRoot)),
          m_identity(std::move(identity)) {}

    // Gives the table's device under the caller's name: its letter, and for a volume path its
    // volume id too. Any other root, or a device whose identity no longer holds, gets nothing.
    std::optional<VolumeDevice> deviceFor(const platform::DriveRoot& root) override {
        if (!isTheChosen(root)) {
            return std::nullopt;
        }
        std::optional<VolumeDevice> device = m_service.callerDevice(m_tableRoot);
        if (device) {
            device->letter = m_callerRoot.letter();
            if (m_callerRoot.isVolumePath()) {
                device->volumeId = m_callerRoot.volumeId();
            }
        }
        return device;
    }
    // The caller must be allowed to unmount each of the volume's mount points first; mayUnmount
    // asks polkit once if any belongs to another user.
    ExclusiveUse releaseForExclusiveUse(const platform::DriveRoot& root) override {
        if (!isTheChosen(root)) {
            return ExclusiveUse::Refused;
        }
        const std::optional<VolumeDevice> device = m_service.callerDevice(m_tableRoot);
        if (device && !m_service.mayUnmount(device->mountPoints)) {
            return ExclusiveUse::NoPermission;
        }
        return m_service.m_table.releaseForExclusiveUse(m_tableRoot);
    }
    // The mount points checked are those of the whole disk holding the device, since the whole
    // disk is released.
    ExclusiveUse releaseWholeDisk(const platform::DriveRoot& root) override {
        if (!isTheChosen(root)) {
            return ExclusiveUse::Refused;
        }
        if (!m_service.mayUnmount(m_service.mountPointsOfDisk(
                discovery::wholeDiskOf("/dev/" + m_identity.name, m_service.m_settings.sysRoot)))) {
            return ExclusiveUse::NoPermission;
        }
        return m_service.m_table.releaseWholeDisk(m_tableRoot);
    }

private:
    // Both tests run on every call, so a medium swapped after the request arrived is refused by
    // each method.
    bool isTheChosen(const platform::DriveRoot& root) const {
        return root == m_callerRoot &&
               protocol::identityHolds(m_identity, m_service.m_settings.sysRoot);
    }

    DiskService& m_service;
    platform::DriveRoot m_callerRoot;
    platform::DriveRoot m_tableRoot;
    protocol::DeviceIdentity m_identity;
};

// The uid comes from PKEXEC_UID; when that is unset, empty or not wholly a number, the process's
// own ids are used. A uid with no passwd entry gets a gid equal to it.
format::MountOwner pkexecCaller() {
    format::MountOwner owner{::getuid(), ::getgid()};
    const char* text = std::getenv("PKEXEC_UID");
    uid_t uid = 0;
    if (text == nullptr || *text == '\0') {
        return owner;
    }
    const char* end = text + std::char_traits<char>::length(text);
    auto [stop, error] = std::from_chars(text, end, uid);
    if (error != std::errc() || stop != end) {
        return owner;
    }
    const passwd* user = ::getpwuid(uid);
    return format::MountOwner{uid, user != nullptr ? user->pw_gid : static_cast<gid_t>(uid)};
}

DiskService::DiskService(protocol::LineChannel& channel, DiskServiceSettings settings)
    : m_channel(channel),
      m_settings(std::move(settings)),
      // Only the devices requests name get letters: none is kept out by the machine's others.
      m_table(m_settings.tablePaths, discovery::DriveTableScope::NamedOnly),
      m_mounts(m_settings.mountOwner, m_settings.mountBase) {}

// Ends when the channel closes, a reply can't be written, or endAsked reports an end; the caller's
// mounts are then unmounted and 0 is returned.
int DiskService::run() {
    while (!m_callerGone && !m_settings.endAsked()) {
        std::optional<protocol::LineChannel::Line> line = m_channel.readLine();
        if (!line) {
            break;
        }
        // An overlong line gets an error reply and the loop reads on.
        if (line->tooLong) {
            reply(protocol::Message{"error", {}}.with("reason", "line too long"));
            continue;
        }
        answer(line->text);
    }
    m_mounts.unmountAll();
    return 0;
}

void DiskService::answer(const std::string& line) {
    protocol::RequestResult parsed = protocol::parseRequest(line);
    if (!parsed.request) {
        reply(protocol::Message{"error", {}}.with("reason", parsed.error));
        return;
    }
    // A hello with another version clears m_greeted, so requests are refused again until a
    // matching hello.
    if (const auto* hello = std::get_if<protocol::HelloRequest>(&*parsed.request)) {
        m_greeted = hello->version == protocol::kProtocolVersion;
        reply(m_greeted ? protocol::helloMessage()
                        : protocol::Message{"error", {}}.with(
                              "reason", "this service speaks version " +
                                            std::to_string(protocol::kProtocolVersion)));
        return;
    }
    if (!m_greeted) {
        reply(protocol::Message{"error", {}}.with("reason", "hello comes first"));
        return;
    }
    // Each request looks at the machine once, as it is when the request comes; its steps answer
    // from that look (and look again only at what must be seen as it is at that moment).
    const discovery::DriveTable::ScanHold oneScan(m_table);
    // Exactly one handler runs and sends its own reply.
    if (const auto* request = std::get_if<protocol::FormatRequestFields>(&*parsed.request)) {
        format(*request);
    } else if (const auto* request = std::get_if<protocol::VolumeRequest>(&*parsed.request)) {
        volume(*request);
    } else if (const auto* request = std::get_if<protocol::ReleaseRequest>(&*parsed.request)) {
        release(*request);
    } else if (const auto* request = std::get_if<protocol::MountRequest>(&*parsed.request)) {
        mount(*request);
    } else if (const auto* request = std::get_if<protocol::UnmountRequest>(&*parsed.request)) {
        unmount(*request);
    } else if (const auto* request = std::get_if<protocol::CompressRequest>(&*parsed.request)) {
        compress(*request);
    } else if (const auto* request = std::get_if<protocol::PowerOffRequest>(&*parsed.request)) {
        powerOff(*request);
    } else if (const auto* request = std::get_if<protocol::ProbeRequest>(&*parsed.request)) {
        probe(*request);
    }
}

// Gives the table's root for the device, refusing when the identity no longer matches /dev/<name>
// under sysRoot or the table can't attach it; why receives the reason.
std::optional<platform::DriveRoot> DiskService::find(const protocol::DeviceIdentity& device,
                                                     std::string& why) {
    const std::string path = "/dev/" + device.name;
    if (!protocol::identityHolds(device, m_settings.sysRoot)) {
        why = path + " is not the device that was chosen (another medium, or gone)";
        return std::nullopt;
    }
    discovery::AttachResult attached = m_table.attach(path);
    if (!attached.ok()) {
        why = attached.error;
        return std::nullopt;
    }
    return attached.root;
}

// A failed write marks the caller gone, which ends run's loop and makes relay stop a format.
bool DiskService::reply(const protocol::Message& message) {
    if (!m_channel.writeLine(protocol::encodeMessage(message))) {
        m_callerGone = true;
        return false;
    }
    return true;
}

// A format that won't run ends as a run would: the reason as output text in the caller's OEM code
// page, a done callback with flag 0, then "done".
void DiskService::refuseRun(const std::string& why, const std::string& oemCodePage) {
    // Every callback is answered, this one as any other.
    const std::string text = lx::utf8ToOem(why + ": nothing was written.", oemCodePage);
    platform::TextOutput output{1, text.c_str()};
    relay(fmifs_code::kOutput, &output);
    std::uint8_t flag = 0;
    relay(fmifs_code::kDone, &flag);
    reply(protocol::Message{"done", {}});
}

// Refused before the library when the device can't be found or a whole-stick request isn't for a
// whole disk. A dry run answers "checked" with code 0 and the reason; a real run answers through
// refuseRun.
void DiskService::format(const protocol::FormatRequestFields& request) {
    std::string why;
    std::optional<platform::DriveRoot> tableRoot = find(request.device, why);
    if (!tableRoot) {
        if (request.dryRun) {
            reply(protocol::Message{"checked", {}}.with("code", "0").with("reason", why + "."));
        } else {
            refuseRun(why, request.oemCodePage);
        }
        return;
    }
    if (request.wholeStick && !isWholeDiskToGiveBack(*tableRoot, request, why)) {
        if (request.dryRun) {
            reply(protocol::Message{"checked", {}}.with("code", "0").with("reason", why + "."));
        } else {
            refuseRun(why, request.oemCodePage);
        }
        return;
    }
    // The request's root is checked (disk_protocol.h): a letter's or a volume path.
    CallersDevice chosen(*this,
                         platform::DriveRoot::parse(request.root).value_or(platform::DriveRoot()),
                         *tableRoot, request.device);
    format::LinuxFormatOptions options = format::LinuxFormatOptions::defaults(request.oemCodePage);
    // The second authorization is asked only for a drive that needs it; a check alone never
    // asks the user.
    std::optional<VolumeDevice> device = callerDevice(*tableRoot);
    // Fixed drives are allowed only when the request allows them, the caller sees this drive as
    // Fixed, and polkit agrees. A dry run asks without a prompt and also accepts an answer that
    // would need authentication.
    options.allowFixedDrives =
        request.allowFixed && device && device->type == platform::DriveTypeCode::Fixed &&
        mayHaveFixedDrive(request.dryRun ? FixedQuestion::ForACheck : FixedQuestion::AskingTheUser);
    options.checkCapacity = request.checkCapacity;
    format::LinuxFormatLibrary library(chosen, options);

    platform::FormatExArguments arguments{};
    arguments.root = utf16Of(request.root);
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.fileSystemName = utf16Of(request.fileSystemName);
    arguments.label = platform::linux_os::utf8ToUtf16(request.labelUtf8);
    // Quick format is passed as all bits set, or zero.
    arguments.quickFormat = request.quick ? 0xFFFFFFFFu : 0u;
    arguments.clusterSize = request.clusterSize;
    arguments.wholeStick = request.wholeStick;
    arguments.partitionEndBytes = request.partitionEndBytes;

    // A dry run only asks the library whether and why it would refuse; no callback is sent, and
    // code and reason appear only on a refusal.
    if (request.dryRun) {
        std::optional<format::PlanRefusal> refusal = library.refusalOf(arguments, std::nullopt);
        protocol::Message checked{"checked", {}};
        if (refusal) {
            checked.with("code", std::to_string(refusal->code)).with("reason", refusal->reason);
        }
        reply(checked);
        return;
    }
    // g_running is set only around formatEx so relayCallback can reach this service; runUnderway
    // tells the settings a run is going for as long as it lasts.
    g_running = this;
    m_settings.runUnderway(true);
    library.formatEx(arguments, &relayCallback);
    m_settings.runUnderway(false);
    g_running = nullptr;
    reply(protocol::Message{"done", {}});
}

// The caller's device must be a real device that is itself /dev/<name> and its own whole disk. It
// must not hold or share a disk with the system, and must be removable, or fixed when the request
// allows fixed drives.
bool DiskService::isWholeDiskToGiveBack(const platform::DriveRoot& tableRoot,
                                        const protocol::FormatRequestFields& request,
                                        std::string& why) {
    // The format library applies its own rules too; these hold before it is even asked.
    const std::string path = "/dev/" + request.device.name;
    const std::optional<VolumeDevice> device = callerDevice(tableRoot);
    if (!device || device->isImageFile || device->path != path ||
        discovery::wholeDiskOf(path, m_settings.sysRoot) != path) {
        why = path + " is not a whole disk";
        return false;
    }
    if (device->isSystem || device->onSystemDisk) {
        why = path + " holds the running system and is never formatted";
    } else if (device->type != platform::DriveTypeCode::Removable &&
               !(device->type == platform::DriveTypeCode::Fixed && request.allowFixed)) {
        // A fixed disk asked for is the format library's to judge, with its authorization.
        why = path + " is not a removable disk";
    } else {
        return true;
    }
    return false;
}

// Sends one callback and waits for the caller's line; returns 1 only for a message named "answer"
// with go=1 while no end is asked. Progress carries an int32 percent, done a one-byte flag, output
// its text. Once the caller is gone every call returns 0 without writing.
std::uint8_t DiskService::relay(std::uint32_t code, void* data) {
    if (m_callerGone) {
        return 0;
    }
    protocol::Message event{"callback", {}};
    event.with("code", std::to_string(code));
    if (code == fmifs_code::kProgress && data != nullptr) {
        event.with("percent", std::to_string(*static_cast<const std::int32_t*>(data)));
    } else if (code == fmifs_code::kDone && data != nullptr) {
        event.with("flag", std::to_string(*static_cast<const std::uint8_t*>(data)));
    } else if (code == fmifs_code::kOutput && data != nullptr) {
        const auto* text = static_cast<const platform::TextOutput*>(data);
        event.with("text", text->output != nullptr ? text->output : "");
    }
    if (!reply(event)) {
        return 0;
    }
    std::optional<protocol::LineChannel::Line> line = m_channel.readLine();
    if (!line) {
        // The caller has gone: stop, and let the library leave the drive usable.
        m_callerGone = true;
        return 0;
    }
    std::string error;
    std::optional<protocol::Message> answer = protocol::decodeMessage(line->text, error);
    const std::string* go = answer ? answer->field("go") : nullptr;
    // Told to end: the run stops as an Abort stops it, its rescue and report still relayed.
    return answer && answer->name == "answer" && go != nullptr && *go == "1" &&
                   !m_settings.endAsked()
               ? 1
               : 0;
}

// Label, file system and sizes only for a drive the caller may format; otherwise found=0, total
// and free -1, with the refusal or find's reason.
void DiskService::volume(const protocol::VolumeRequest& request) {
    std::string why;
    std::optional<platform::DriveRoot> tableRoot = find(request.device, why);
    protocol::Message answer{"volume", {}};
    // Only of a drive the caller may format, and for a fixed one without asking anybody.
    const std::optional<std::string> refusal =
        tableRoot
            ? refusalFor(callerDevice(*tableRoot), request.allowFixed, FixedQuestion::WithoutAsking)
            : std::nullopt;
    if (!tableRoot || refusal) {
        reply(answer.with("found", "0")
                  .with("total", "-1")
                  .with("free", "-1")
                  .with("reason", refusal.value_or(why)));
        return;
    }
    // The engine's three questions of a drive, from one look at its volume.
    const discovery::VolumeFacts facts = m_table.volumeFacts(*tableRoot);
    answer.with("found", facts.information ? "1" : "0");
    if (facts.information) {
        answer.with("label", lx::utf16ToUtf8(facts.information->volumeName))
            .with("fs", lx::utf16ToUtf8(facts.information->fileSystemName));
    }
    answer.with("total", std::to_string(facts.totalBytes))
        .with("free", std::to_string(facts.freeBytes));
    reply(answer);
}

void DiskService::release(const protocol::ReleaseRequest& request) {
    std::string why;
    std::optional<platform::DriveRoot> tableRoot = find(request.device, why);
    std::optional<VolumeDevice> device = tableRoot ? callerDevice(*tableRoot) : std::nullopt;
    ExclusiveUse outcome = ExclusiveUse::Refused;
    // A drive that find or refusalFor rejects keeps the outcome "refused".
    if (tableRoot && !refusalFor(device, request.allowFixed, FixedQuestion::AskingTheUser)) {
        outcome = mayUnmount(device->mountPoints) ? m_table.releaseForExclusiveUse(*tableRoot)
                                                  : ExclusiveUse::NoPermission;
    }
    reply(protocol::Message{"release", {}}.with("outcome", outcomeName(outcome)));
}

// Gives /dev/<name> when the identity holds and the device is not an image file and sits at that
// very path. The caller must also be allowed it, and it must not be mounted; otherwise nullopt,
// with why set.
std::optional<std::string> DiskService::mountableDevice(const protocol::DeviceIdentity& identity,
                                                        bool allowFixed, std::string& why) {
    std::optional<platform::DriveRoot> tableRoot = find(identity, why);
    if (!tableRoot) {
        return std::nullopt;
    }
    std::optional<VolumeDevice> device = callerDevice(*tableRoot);
    const std::string path = "/dev/" + identity.name;
    std::optional<std::string> refusal;
    if (!device || device->isImageFile || device->path != path) {
        why = path + " is not a drive of its own";
    } else if ((refusal = refusalFor(device, allowFixed, FixedQuestion::AskingTheUser))) {
        why = *refusal;
    } else if (!device->mountPoints.empty()) {
        why = path + " is mounted already, at " + device->mountPoints.front();
    } else {
        return path;
    }
    return std::nullopt;
}

void DiskService::mount(const protocol::MountRequest& request) {
    std::string why;
    const std::string device = "/dev/" + request.device.name;
    std::optional<std::string> path;
    // A mount of this service's that went meanwhile (a format unmounted it) is forgotten.
    m_mounts.forgetUnmounted();
    // A device this service mounted already gets the same folder back only while find confirms its
    // identity; otherwise nothing, with find's reason.
    if (m_mounts.folderOf(device)) {
        // Mounted for the caller already: the same folder, while it is the same medium.
        path = find(request.device, why) ? m_mounts.folderOf(device) : std::nullopt;
    } else if (mountableDevice(request.device, request.allowFixed, why)) {
        path = m_mounts.mount(device);
        // The mount helper's last error is read at once; it is sent only when no folder came back.
        why = m_mounts.lastError();
    }
    protocol::Message answer{"mount", {}};
    reply(path ? answer.with("path", *path) : answer.with("reason", why));
}

void DiskService::unmount(const protocol::UnmountRequest& request) {
    // Only a mount of this service's own, whatever became of the medium since.
    const bool done = m_mounts.unmount("/dev/" + request.device.name);
    protocol::Message answer{"unmount", {}};
    answer.with("done", done ? "1" : "0");
    reply(done ? answer : answer.with("reason", m_mounts.lastError()));
}

void DiskService::compress(const protocol::CompressRequest& request) {
    std::string why;
    bool done = false;
    // Only a device mountableDevice accepts, so only one not mounted at this moment.
    if (std::optional<std::string> device =
            mountableDevice(request.device, request.allowFixed, why)) {
        done = m_mounts.compress(*device, request.enable);
        why = m_mounts.lastError();
    }
    protocol::Message answer{"compress", {}};
    answer.with("done", done ? "1" : "0");
    reply(done ? answer : answer.with("reason", why));
}

void DiskService::powerOff(const protocol::PowerOffRequest& request) {
    // The same device, a drive of its own, not the system's; then the disk's own checks.
    std::string why;
    platform::PowerOffResult result{false, ""};
    const std::string path = "/dev/" + request.device.name;
    const std::optional<platform::DriveRoot> tableRoot = find(request.device, why);
    const std::optional<VolumeDevice> device = tableRoot ? callerDevice(*tableRoot) : std::nullopt;
    std::optional<std::string> refusal;
    if (!tableRoot) {
        result.reason = why;
    } else if (!device || device->isImageFile || device->path != path) {
        result.reason = path + " is no device of its own";
    } else if ((refusal = refusalFor(device, request.allowFixed, FixedQuestion::AskingTheUser))) {
        result.reason = *refusal;
    } else {
        // The disk returned by the check, judged against the mounts seen now, is the one the
        // kernel is asked to remove.
        const discovery::PowerOffCheck check = discovery::checkPowerOff(
            request.device.name, m_settings.sysRoot, discovery::mountedSources());
        result = check.ok() ? format::removeDiskByKernel(check.disk, m_settings.sysRoot)
                            : platform::PowerOffResult{false, check.reason};
    }
    protocol::Message answer{"power-off", {}};
    answer.with("done", result.done ? "1" : "0");
    reply(result.done ? answer : answer.with("reason", result.reason));
}

void DiskService::probe(const protocol::ProbeRequest& request) {
    // The same device, a drive of its own that the caller may format, not in use.
    std::string why;
    const std::string path = "/dev/" + request.device.name;
    const std::optional<platform::DriveRoot> tableRoot = find(request.device, why);
    const std::optional<VolumeDevice> device = tableRoot ? callerDevice(*tableRoot) : std::nullopt;
    std::optional<std::string> refusal;
    if (!tableRoot) {
        refusal = why;
    } else if (!device || device->isImageFile || device->path != path) {
        refusal = path + " is no device of its own";
    } else if (!(refusal = refusalFor(device, request.allowFixed, FixedQuestion::AskingTheUser))) {
        // A fixed drive has passed its authorization above.
        refusal = format::probeRefusal(*device, path, true);
    }
    format::Descriptor fd;
    if (!refusal) {
        // Opened only after every refusal test has passed; an open failure becomes the refusal.
        fd.reset(format::openForProbe(*device, why));
        if (fd.get() < 0) {
            refusal = why;
        }
    }
    protocol::Message answer{"probe", {}};
    if (refusal) {
        reply(answer.with("reason", *refusal));
        return;
    }
    m_settings.runUnderway(true);
    // The progress callback returns false when the caller answers anything but go, or has gone.
    const format::ProbeResult result = format::probeCapacity(
        fd.get(), format::claimedBytes(fd.get()), true,
        [this](std::int32_t percent) { return relay(fmifs_code::kProgress, &percent) != 0; });
    m_settings.runUnderway(false);
    // Findings go out as output callbacks after the probe, each answered like any other.
    for (const std::string& line : format::probeFindingLines(result, true)) {
        platform::TextOutput output{1, line.c_str()};
        relay(fmifs_code::kOutput, &output);
    }
    // holds-all is 1 only when no real capacity was reported and no sample was bad.
    const bool holdsAll = !result.realCapacity && result.badSamples.empty();
    answer
        .with("outcome", result.outcome == format::CheckOutcome::Done      ? "done"
                         : result.outcome == format::CheckOutcome::Stopped ? "stopped"
                                                                           : "failed")
        .with("holds-all", holdsAll ? "1" : "0")
        .with("kept", result.restored || !result.wroteAnything ? "1" : "0");
    reply(result.error.empty() ? answer : answer.with("error", result.error));
}

// The table's device with the type the caller should see. Image files and non-/dev paths keep the
// table's type, and a /dev device absent from the block list is shown as Fixed. Others go through
// typeForCaller with their disk, or with themselves when the disk isn't listed.
std::optional<VolumeDevice> DiskService::callerDevice(const platform::DriveRoot& tableRoot) {
    std::optional<VolumeDevice> device = m_table.deviceFor(tableRoot);
    if (!device || device->isImageFile || !device->path.starts_with("/dev/")) {
        return device;
    }
    const std::vector<discovery::BlockDevice>& blocks = m_table.blockDevices();
    const auto named = [&](const std::string& name) {
        return std::find_if(blocks.begin(), blocks.end(), [&](const discovery::BlockDevice& block) {
            return block.name == name;
        });
    };
    // Drops "/dev/": "/dev/sdb1" gives "sdb1".
    const auto block = named(device->path.substr(5));
    if (block == blocks.end()) {
        device->type = platform::DriveTypeCode::Fixed;
        return device;
    }
    const auto disk = named(block->disk);
    device->type = typeForCaller(*block, disk != blocks.end() ? *disk : *block, device->type,
                                 [&] { return callerOwnsLoop("/dev/" + block->disk); });
    return device;
}

bool DiskService::callerOwnsLoop(const std::string& loopDevice) const {
    // The settings' callerOwnsLoop, when set, takes the place of loopIsTheUsers.
    return m_settings.callerOwnsLoop ? m_settings.callerOwnsLoop(loopDevice)
                                     : loopIsTheUsers(loopDevice, m_settings.mountOwner);
}

// Null when the caller may have the drive: removable and RAM drives always, fixed ones only when
// allowed and authorized. System drives and every other type are refused with a reason.
std::optional<std::string> DiskService::refusalFor(const std::optional<VolumeDevice>& device,
                                                   bool allowFixed, FixedQuestion question) {
    if (!device) {
        return std::string("no such drive");
    }
    const std::string& path = device->path;
    if (device->isSystem || device->onSystemDisk) {
        return path + " holds the running system and is never formatted";
    }
    switch (device->type) {
        case platform::DriveTypeCode::Removable:
        case platform::DriveTypeCode::RamDisk:
            return std::nullopt;
        case platform::DriveTypeCode::Fixed:
            if (!allowFixed) {
                return path + " is a fixed drive";
            }
            if (!mayHaveFixedDrive(question)) {
                return path + " is a fixed drive, and the fixed drives' authorization was refused";
            }
            return std::nullopt;
        default:
            return path + " is not a removable drive";
    }
}

// Polkit may prompt only for AskingTheUser. Authorized always suffices; AfterAuthentication
// suffices only for a check, where it is enough that the user could authenticate.
bool DiskService::mayHaveFixedDrive(FixedQuestion question) {
    const lx::PolkitAnswer answer =
        m_settings.askPolkit(lx::kFormatFixedActionId, question == FixedQuestion::AskingTheUser);
    return answer == lx::PolkitAnswer::Authorized ||
           (question == FixedQuestion::ForACheck &&
            answer == lx::PolkitAnswer::AfterAuthentication);
}

// True unless some table mount at one of mountPoints was made by another user; then polkit's
// answer for unmounting others' mounts decides.
bool DiskService::mayUnmount(const std::vector<std::string>& mountPoints) {
    const uid_t caller = m_settings.mountOwner.uid;
    for (const discovery::MountEntry& mount : m_table.mounts()) {
        const bool theirs = std::find(mountPoints.begin(), mountPoints.end(), mount.mountPoint) !=
                                mountPoints.end() &&
                            mounterOf(mount, m_settings.mountBase, caller) != caller;
        if (theirs) {
            // Asked once for all of them.
            return m_settings.askPolkit(lx::kUnmountOthersActionId, true) ==
                   lx::PolkitAnswer::Authorized;
        }
    }
    return true;
}

// Mount points whose device number is that of any block device recorded on the named disk, e.g.
// "/dev/sdb" collects the mounts of its partitions.
std::vector<std::string> DiskService::mountPointsOfDisk(const std::string& diskPath) const {
    const std::string diskName = diskPath.substr(diskPath.rfind('/') + 1);
    std::vector<std::string> points;
    for (const discovery::MountEntry& mount : m_table.mounts()) {
        for (const discovery::BlockDevice& block : m_table.blockDevices()) {
            if (block.devNumber == mount.devNumber && block.disk == diskName) {
                points.push_back(mount.mountPoint);
            }
        }
    }
    return points;
}

}  // namespace calvora::storage::service
