#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/polkit_check.h"
#include "storage/discovery/drive_table.h"
#include "storage/format/private_mounts.h"
#include "storage/protocol/disk_protocol.h"
#include "storage/protocol/line_channel.h"

namespace calvora::storage::service {

// The user pkexec started this process for (PKEXEC_UID, which pkexec sets itself), with the
// user's group; this process's own user when pkexec did not start it.
format::MountOwner pkexecCaller();

struct DiskServiceSettings {
    // Asks polkit whether the caller (pinned when the service started) may perform an action;
    // with interaction an agent may ask for a password. Asked only when a request needs it: a
    // fixed drive (format-fixed, every time, never kept), another user's mount (unmount-others).
    std::function<platform::linux_os::PolkitAnswer(const std::string& actionId, bool interactive)>
        askPolkit = [](const std::string&, bool) {
            return platform::linux_os::PolkitAnswer::NotAuthorized;
        };
    discovery::DriveTablePaths tablePaths;
    std::string sysRoot = "/sys";
    // The caller: whose files a volume mounted for it holds, whose loop devices and mounts are
    // its own. Mounts for it are made below mountBase.
    format::MountOwner mountOwner = pkexecCaller();
    std::string mountBase = format::kPrivateMountBase;
    // Whether the caller could write the loop device's file itself (then the loop device is a
    // removable drive for it); empty: asked of the kernel as the caller.
    std::function<bool(const std::string& loopDevice)> callerOwnsLoop;
    // Told when a format run starts and when it has ended, so that an end asked for in between
    // (SIGTERM) waits for the run's rescue; asked whether the service has been told to end: a
    // run then stops as an Abort would, and the service ends once it has answered.
    std::function<void(bool underway)> runUnderway = [](bool) {};
    std::function<bool()> endAsked = [] { return false; };
};

// The privileged side: answers one caller's requests on a line channel until the caller goes.
// It trusts nothing the caller says about a device: it finds the device anew by its identity,
// in its own drive table, and the format library applies every rule before the first write.
// A volume it mounts for the caller is mounted in a folder of its own choosing, and unmounted
// at the latest when the caller goes.
class DiskService {
public:
    DiskService(protocol::LineChannel& channel, DiskServiceSettings settings);

    // Answers requests until the caller's end of the channel closes; the exit status.
    int run();

    // The format library's callback, relayed to the caller; the caller's answer.
    std::uint8_t relay(std::uint32_t code, void* data);

    // How a fixed drive's authorization is asked: with an agent that may ask the user for a
    // password (a run), without one (only a yes counts), or for a check alone, where a yes after
    // a password counts (the run asks for it) and nobody is asked.
    enum class FixedQuestion { AskingTheUser, WithoutAsking, ForACheck };

private:
    void answer(const std::string& line);
    void format(const protocol::FormatRequestFields& request);
    void volume(const protocol::VolumeRequest& request);
    void release(const protocol::ReleaseRequest& request);
    void mount(const protocol::MountRequest& request);
    void unmount(const protocol::UnmountRequest& request);
    void compress(const protocol::CompressRequest& request);
    void powerOff(const protocol::PowerOffRequest& request);
    // The probe for fake capacity, judged as a format is: it writes, though it puts back what
    // it wrote.
    void probe(const protocol::ProbeRequest& request);
    // The device, when the caller may have its volume mounted: a drive it may have (see
    // refusalFor) that is not mounted. None (and why) otherwise.
    std::optional<std::string> mountableDevice(const protocol::DeviceIdentity& device,
                                               bool allowFixed, std::string& why);
    // The drive behind the table's root with its type by the caller's rules (caller_rules.h).
    std::optional<VolumeDevice> callerDevice(const platform::DriveRoot& tableRoot);
    // Why the caller may not have the drive (none when it may): never one of the running
    // system's, a fixed drive only when asked for and allowed, nothing but removable otherwise.
    std::optional<std::string> refusalFor(const std::optional<VolumeDevice>& device,
                                          bool allowFixed, FixedQuestion question);
    bool mayHaveFixedDrive(FixedQuestion question);
    bool callerOwnsLoop(const std::string& loopDevice) const;
    // Whether the caller may unmount every one of these mounts: its own, or any with the
    // administrator's leave (unmount-others, asked once).
    bool mayUnmount(const std::vector<std::string>& mountPoints);
    // The mount points of a disk ("/dev/sdb") and of all its partitions.
    std::vector<std::string> mountPointsOfDisk(const std::string& diskPath) const;
    // A request for the whole device names a whole disk the caller may have; false (and why)
    // otherwise.
    bool isWholeDiskToGiveBack(const platform::DriveRoot& tableRoot,
                               const protocol::FormatRequestFields& request, std::string& why);
    // The device's root in this service's own table (a letter, or its volume path when none is
    // free), or none (and why).
    std::optional<platform::DriveRoot> find(const protocol::DeviceIdentity& device,
                                            std::string& why);
    // A run that cannot start, told as the library tells a refusal.
    void refuseRun(const std::string& why, const std::string& oemCodePage);
    bool reply(const protocol::Message& message);

    friend class CallersDevice;

    protocol::LineChannel& m_channel;
    DiskServiceSettings m_settings;
    discovery::DriveTable m_table;
    bool m_greeted = false;
    bool m_callerGone = false;
    // The mounts made for this caller; undone when the caller goes.
    format::PrivateMounter m_mounts;
};

}  // namespace calvora::storage::service
