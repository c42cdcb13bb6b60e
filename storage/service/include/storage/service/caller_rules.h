#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/volumes.h"
#include "storage/discovery/block_scan.h"
#include "storage/discovery/mount_table.h"
#include "storage/format/private_mounts.h"

// What a caller without rights may have of a device, as the disk service judges it for the
// user pkexec was started by. udisks starts every block device as its system's and clears that
// only for USB, FireWire and MMC drives or removable media; loop, device-mapper, md and RAM
// devices need the administrator unless the caller itself set the loop device up. The same here.
namespace calvora::storage::service {

// Whether the user, with its own user, group and supplementary groups, could open the file for
// writing: asked in a child process that takes on those ids (permissions, ACLs and every folder
// on the way are the kernel's to judge). Root may.
bool userMayWrite(const std::string& path, const format::MountOwner& user);

// Whether the loop device's backing file, the file the kernel has open (compared by device and
// inode, so a file of the same name in another mount namespace does not count), is one the
// user could open for writing.
bool loopIsTheUsers(const std::string& loopDevice, const format::MountOwner& user);

// The drive type a caller gets for a block device whose drive table type is tableType: a loop
// device is removable only when ownsLoop says the caller could write its file; RAM disks and
// devices built on other devices (device mapper, md) are fixed drives.
platform::DriveTypeCode typeForCaller(const discovery::BlockDevice& device,
                                      const discovery::BlockDevice& disk,
                                      platform::DriveTypeCode tableType,
                                      const std::function<bool()>& ownsLoop);

// The user who mounted a file system, as far as the mount shows it: a FUSE mount's user_id, the
// user of a udisks mount under /media/USER or /run/media/USER, the caller for the service's own
// mounts below privateBase; root for every other mount (only root mounts without a record).
uid_t mounterOf(const discovery::MountEntry& mount, const std::string& privateBase, uid_t caller);

}  // namespace calvora::storage::service
