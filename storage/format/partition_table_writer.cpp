/*
 * Builds a new partition table with a single partition through libfdisk, on a descriptor the
 * caller owns. layOut creates the context, picks GPT or MBR from where the partition must end, and
 * adds partition 0 starting at 1 MiB. setTypeFor then marks that partition for the chosen file
 * system, and write puts the table on the disk. All three share the context, so layOut must
 * succeed first. release, also run by the destructor, drops that state and leaves the descriptor
 * open.
 */
#include "storage/format/partition_table_writer.h"

#include <libfdisk/libfdisk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace calvora::storage::format {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Beyond this an MBR cannot address a partition's end.
constexpr std::uint64_t kLargestMbrDisk = 2ull * 1024 * 1024 * kMiB;
constexpr const char* kMicrosoftBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";

// libfdisk reports errors as negative errno values, which are shown as their errno text. A result
// that is not negative has no errno in it and is shown as EIO.
std::string failure(const char* what, int result) {
    return std::string(what) + " (" + std::strerror(result < 0 ? -result : EIO) + ")";
}

// FAT12, FAT16 and FAT32 each get a code of their own. exFAT, NTFS and any other value fall
// through to the code after the switch.
unsigned mbrTypeOf(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat12:
            return 0x01;
        case FileSystemKind::Fat16:
            return 0x0E;
        case FileSystemKind::Fat32:
            return 0x0C;
        case FileSystemKind::ExFat:
        case FileSystemKind::Ntfs:
            break;
    }
    return 0x07;
}

}  // namespace

NewPartitionTable::~NewPartitionTable() {
    release();
}

void NewPartitionTable::release() {
    if (m_context != nullptr) {
        // The descriptor is the caller's: libfdisk only forgets it. A disk libfdisk could not
        // read (a failing stick) was never assigned, and letting go of it would abort.
        if (m_assigned) {
            fdisk_deassign_device(m_context, 1);
        }
        fdisk_unref_context(m_context);
        m_context = nullptr;
        m_assigned = false;
    }
}

std::string NewPartitionTable::layOut(int diskFd, const std::string& diskPath,
                                      std::uint64_t endBytes) {
    // Laid out again (to the real capacity a check found): the earlier layout goes.
    release();
    m_context = fdisk_new_context();
    if (m_context == nullptr) {
        return "libfdisk cannot start";
    }
    fdisk_disable_dialogs(m_context, 1);
    if (int result = fdisk_assign_device_by_fd(m_context, diskFd, diskPath.c_str(), 0);
        result != 0) {
        return failure("libfdisk cannot read the disk", result);
    }
    m_assigned = true;
    const std::uint64_t sectorSize = fdisk_get_sector_size(m_context);
    const std::uint64_t diskBytes = fdisk_get_nsectors(m_context) * sectorSize;
    // The partition's end decides, not the size the stick claims: on a fake stick the backup
    // header of a GPT, at the claimed end, lands on what really holds the new partition.
    m_gpt = (endBytes == 0 ? diskBytes : endBytes) > kLargestMbrDisk;
    if (int result = fdisk_create_disklabel(m_context, m_gpt ? "gpt" : "dos"); result != 0) {
        return failure("libfdisk cannot make a partition table", result);
    }
    fdisk_partition* partition = fdisk_new_partition();
    fdisk_partition_set_partno(partition, 0);
    // 1 MiB counted in sectors: 2048 sectors of 512 bytes, or 256 of 4096 bytes.
    fdisk_partition_set_start(partition, kMiB / sectorSize);
    if (endBytes == 0) {
        fdisk_partition_end_follow_default(partition, 1);
    } else if (endBytes / kMiB * kMiB < kSmallestPartitionEnd || endBytes > diskBytes) {
        fdisk_unref_partition(partition);
        return "a partition ending at byte " + std::to_string(endBytes) +
               " does not fit: it must end at least 2 MiB from the start and within the " +
               std::to_string(diskBytes) + " bytes of the disk";
    } else {
        // The size covers the whole MiB after the 1 MiB start. With 512-byte sectors, an end at 8
        // GiB plus 300 KiB gives (8192 - 1) * 2048 = 16775168 sectors, so the partition ends at
        // exactly 8 GiB.
        fdisk_partition_set_size(partition, (endBytes / kMiB - 1) * (kMiB / sectorSize));
    }
    int result = fdisk_add_partition(m_context, partition, nullptr);
    fdisk_unref_partition(partition);
    if (result != 0) {
        return failure("the disk has no room for a partition from 1 MiB on", result);
    }
    fdisk_partition* added = nullptr;
    // Start and size are read back from libfdisk rather than taken from the request, since a
    // default end leaves the size to libfdisk.
    if (fdisk_get_partition(m_context, 0, &added) != 0) {
        return "libfdisk lost the new partition";
    }
    m_startBytes = fdisk_partition_get_start(added) * sectorSize;
    m_bytes = fdisk_partition_get_size(added) * sectorSize;
    fdisk_unref_partition(added);
    return {};
}

std::string NewPartitionTable::setTypeFor(FileSystemKind kind) {
    fdisk_label* label = fdisk_get_label(m_context, nullptr);
    fdisk_parttype* type = nullptr;
    if (m_gpt) {
        type = fdisk_label_get_parttype_from_string(label, kMicrosoftBasicData);
        m_typeName = "Microsoft basic data";
    } else {
        char name[16];
        std::snprintf(name, sizeof name, "type 0x%02X", mbrTypeOf(kind));
        type = fdisk_label_get_parttype_from_code(label, mbrTypeOf(kind));
        m_typeName = name;
    }
    if (type == nullptr) {
        return "libfdisk does not know the partition type " + m_typeName;
    }
    const int result = fdisk_set_partition_type(m_context, 0, type);
    fdisk_unref_parttype(type);
    return result == 0 ? std::string() : failure("libfdisk cannot set the partition type", result);
}

std::string NewPartitionTable::write() {
    const int result = fdisk_write_disklabel(m_context);
    return result == 0 ? std::string() : failure("the partition table was not written", result);
}

}  // namespace calvora::storage::format
