#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/disk_protocol.h"
#include "storage/drive_table.h"
#include "storage/line_channel.h"
#include "storage/private_mounts.h"

namespace calvora::storage {

// The user pkexec started this process for (PKEXEC_UID, which pkexec sets itself), with the
// user's group; this process's own user when pkexec did not start it.
platform::linux_os::MountOwner pkexecCaller();

struct DiskServiceSettings {
    // Asks whether the caller may format a fixed drive (its own authorization, asked every
    // time); only asked when a request wants a drive that is fixed.
    std::function<bool()> mayFormatFixed = [] { return false; };
    platform::linux_os::DriveTablePaths tablePaths;
    std::string sysRoot = "/sys";
    // Whose files a volume mounted for the caller holds, and where such mounts are made.
    platform::linux_os::MountOwner mountOwner = pkexecCaller();
    std::string mountBase = platform::linux_os::kPrivateMountBase;
};

// The privileged side: answers one caller's requests on a line channel until the caller goes.
// It trusts nothing the caller says about a device: it finds the device anew by its identity,
// in its own drive table, and the format library applies every rule before the first write.
// A volume it mounts for the caller is mounted in a folder of its own choosing, and unmounted
// at the latest when the caller goes.
class DiskService {
public:
    DiskService(LineChannel& channel, DiskServiceSettings settings);

    // Answers requests until the caller's end of the channel closes; the exit status.
    int run();

    // The format library's callback, relayed to the caller; the caller's answer.
    std::uint8_t relay(std::uint32_t code, void* data);

private:
    void answer(const std::string& line);
    void format(const FormatRequestFields& request);
    void volume(const VolumeRequest& request);
    void release(const ReleaseRequest& request);
    void mount(const MountRequest& request);
    void unmount(const UnmountRequest& request);
    void compress(const CompressRequest& request);
    void powerOff(const PowerOffRequest& request);
    // The device, when the caller may have its volume mounted: a removable drive that is not
    // mounted and not of the running system. None (and why) otherwise.
    std::optional<std::string> mountableDevice(const DeviceIdentity& device, std::string& why);
    // A request for the whole device names a whole disk, removable (or fixed when the caller
    // asks for fixed drives), not of the running system; false (and why) otherwise.
    bool isWholeDiskToGiveBack(char tableLetter, const FormatRequestFields& request,
                               std::string& why);
    // The device's letter in this service's own table, or none (and why).
    std::optional<char> find(const DeviceIdentity& device, std::string& why);
    // A run that cannot start, told as the library tells a refusal.
    void refuseRun(const std::string& why, const std::string& oemCodePage);
    bool reply(const Message& message);

    LineChannel& m_channel;
    DiskServiceSettings m_settings;
    platform::linux_os::DriveTable m_table;
    bool m_greeted = false;
    bool m_callerGone = false;
    // The mounts made for this caller; undone when the caller goes.
    platform::linux_os::PrivateMounter m_mounts;
};

}  // namespace calvora::storage
