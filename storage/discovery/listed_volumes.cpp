/*
 * Answers the drive list's questions about a letter from udev where it can, and reads the medium
 * only when udev has no record. Drive counts, types, free bytes and exclusive opens pass straight
 * through to the drive table. factsOf first tries udevFacts, which finds the device among the
 * table's block devices and builds the label, the Windows file-system name and, for FAT, exFAT and
 * NTFS, the device size as total bytes. Otherwise it reuses a cached medium read, keyed by device
 * path, and reads again only when mediumIdentityOf gives an identity that differs from the cached
 * one.
 */
#include "storage/discovery/listed_volumes.h"

#include <filesystem>

#include "platform/ascii_case.h"
#include "platform/linux/text_encoding.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/libudev_database.h"
#include "storage/discovery/volume_probe.h"

namespace calvora::storage::discovery {
namespace fs = std::filesystem;
namespace {

// "E:" and "e:\" both give 'E'; a second unit that is not a colon, or a non-ASCII first unit,
// gives 0, and volumeInformation answers none for that.
char letterOfRoot(std::u16string_view root) {
    return root.size() >= 2 && root[1] == u':' && root[0] < 0x80
               ? platform::asciiUpper(static_cast<char>(root[0]))
               : 0;
}

// Drive numbers count from 1: 1 is 'A' and 26 is 'Z', while 0 or 27 give 0.
char letterOfNumber(int driveNumber) {
    return driveNumber >= 1 && driveNumber <= 26 ? static_cast<char>('A' + driveNumber - 1) : 0;
}

}  // namespace

// The default reader captures the table by reference, so the table must outlive this object, as it
// must for m_table anyway.
ListedVolumes::ListedVolumes(DriveTable& table, std::shared_ptr<UdevDatabase> udev,
                             MediumReader readMedium, std::string sysRoot)
    : m_table(table),
      m_udev(udev ? std::move(udev) : std::make_shared<LibudevDatabase>()),
      m_readMedium(readMedium ? std::move(readMedium) : MediumReader([&table](char letter) {
          return table.volumeFacts(letter);
      })),
      m_sysRoot(std::move(sysRoot)) {}

std::uint32_t ListedVolumes::logicalDrives() {
    return m_table.logicalDrives();
}

platform::DriveTypeCode ListedVolumes::driveType(std::string_view root) {
    return m_table.driveType(root);
}

std::optional<platform::VolumeInformation> ListedVolumes::volumeInformation(
    std::u16string_view root) {
    const char letter = letterOfRoot(root);
    return letter != 0 ? factsOf(letter).information : std::nullopt;
}

std::int64_t ListedVolumes::totalBytes(int driveNumber) {
    const char letter = letterOfNumber(driveNumber);
    // A number outside 1 to 26 answers -1 without asking the table at all.
    return letter != 0 ? factsOf(letter).totalBytes : -1;
}

std::int64_t ListedVolumes::freeBytes(int driveNumber) {
    return m_table.freeBytes(driveNumber);
}

bool ListedVolumes::openExclusive(std::u16string_view devicePath) {
    return m_table.openExclusive(devicePath);
}

std::optional<VolumeFacts> ListedVolumes::udevFacts(const VolumeDevice& device) {
    // Image files and devices without a path have no udev record to look up.
    if (device.isImageFile || device.path.empty()) {
        return std::nullopt;
    }
    // Matches on the last path component: "/dev/sdb1" looks for the block device named "sdb1".
    const std::string name = fs::path(device.path).filename().string();
    for (const BlockDevice& block : m_table.blockDevices()) {
        if (block.name != name) {
            continue;
        }
        const std::optional<UdevRecord> record = m_udev->record(block.devNumber);
        if (!record) {
            // A device udev has not initialized gives none, so factsOf falls back to the medium; a
            // record that does exist always gives facts, empty ones when udev saw no file system.
            return std::nullopt;
        }
        VolumeFacts facts;
        if (const std::optional<ProbedFileSystem> found = udevFileSystem(*record)) {
            facts.information = platform::VolumeInformation{
                platform::linux_os::utf8ToUtf16(found->label), windowsFileSystemName(*found)};
            // The file system's own total is near its device's; what is free the list never
            // shows.
            if (isFormattableFileSystem(found->type)) {
                facts.totalBytes = static_cast<std::int64_t>(block.sizeBytes);
            }
        }
        return facts;
    }
    return std::nullopt;
}

std::string ListedVolumes::mediumIdentityOf(const VolumeDevice& device) const {
    const std::vector<BlockDevice>& blocks = m_table.blockDevices();
    const std::string name = fs::path(device.path).filename().string();
    for (const BlockDevice& block : blocks) {
        if (block.name != name) {
            continue;
        }
        // The volume's key is joined with its whole disk's identity, so another medium in the slot
        // or a write to the disk changes the result and forces a new read. A block whose disk is
        // not listed falls through to the bare key.
        for (const BlockDevice& disk : blocks) {
            if (disk.name == block.disk) {
                return device.key + " " + mediumIdentity(disk, blocks, m_sysRoot);
            }
        }
    }
    // A file system without a device (network, RAM) or an image file: by its mount.
    return device.key;
}

VolumeFacts ListedVolumes::factsOf(char letter) {
    const std::optional<VolumeDevice> device = m_table.deviceFor(letter);
    if (!device) {
        return {};
    }
    if (std::optional<VolumeFacts> facts = udevFacts(*device)) {
        return *facts;
    }
    // The cache is keyed by device path, or by the table's key for a mount without a device; a
    // matching identity returns the earlier read without opening the medium.
    const std::string identity = mediumIdentityOf(*device);
    auto read = m_mediumReads.find(device->path.empty() ? device->key : device->path);
    if (read == m_mediumReads.end() || read->second.identity != identity) {
        // Asked of the table's facts once in a read: the table's scan is the one just made.
        MediumRead fresh{identity, m_readMedium(letter)};
        read = m_mediumReads
                   .insert_or_assign(device->path.empty() ? device->key : device->path,
                                     std::move(fresh))
                   .first;
    }
    return read->second.facts;
}

}  // namespace calvora::storage::discovery
