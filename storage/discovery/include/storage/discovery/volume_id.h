#pragma once

#include <string>
#include <string_view>

namespace calvora::storage::discovery {

// The id of a volume's path root ("\\?\Volume{id}\"), made from what identifies the volume
// while its medium stays: for a block device its name, the disk's sequence number and a loop
// device's backing file; for an image file its file system and inode; for a mount without a
// device its device number, type and source. The disk sequence number is what keeps a path
// from naming the wrong stick: the kernel gives every new medium a new one (also a loop device
// bound anew), where the device number goes to the next stick in the slot. So, unlike on
// Windows, the path does not outlive the medium: a stick plugged in again gets another one.
// Kernels before 5.15 have no sequence numbers; the device name alone tells there, and the run's
// check of the medium before each write still holds.
//
// 32 hexadecimal digits in the shape of a GUID: two 64-bit FNV-1a hashes of the identity (a
// name, not a secret: it only keeps one machine's volumes apart), marked as a version-8 UUID.
std::string volumeIdOf(std::string_view identity);

}  // namespace calvora::storage::discovery
