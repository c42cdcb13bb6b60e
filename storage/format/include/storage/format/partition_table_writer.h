#pragma once

#include <cstdint>
#include <string>

#include "storage/format/format_plan.h"

struct fdisk_context;

namespace calvora::storage::format {

// The least a partition may end at, from the disk's start: it starts at 1 MiB and holds at
// least 1 MiB.
inline constexpr std::uint64_t kSmallestPartitionEnd = 2 * 1024 * 1024;

// A new partition table for a whole disk with one partition filling it (or ending where it is
// told to), aligned at 1 MiB:
// MBR up to 2 TiB, GPT above. Made in memory first, so its partition's size is known before
// anything is written; written by libfdisk.
class NewPartitionTable {
public:
    NewPartitionTable() = default;
    ~NewPartitionTable();
    NewPartitionTable(const NewPartitionTable&) = delete;
    NewPartitionTable& operator=(const NewPartitionTable&) = delete;

    // Lays the table out for the disk open at diskFd, the partition ending at endBytes from the
    // disk's start (rounded down to whole MiB) or, with 0, at the disk's end; empty on success,
    // else why not. Laying out again replaces the earlier layout.
    std::string layOut(int diskFd, const std::string& diskPath, std::uint64_t endBytes = 0);
    // Gives the partition the type that fits the file system: 0x0C FAT32 (LBA), 0x0E FAT16
    // (LBA), 0x01 FAT12, 0x07 exFAT and NTFS on MBR; Microsoft basic data on GPT. Empty on
    // success, else why not.
    std::string setTypeFor(FileSystemKind kind);
    // Writes the table; empty on success, else why not.
    std::string write();

    bool isGpt() const { return m_gpt; }
    std::uint64_t partitionStartBytes() const { return m_startBytes; }
    std::uint64_t partitionBytes() const { return m_bytes; }
    // "type 0x0C" or "Microsoft basic data", as the report names it.
    const std::string& typeName() const { return m_typeName; }

private:
    void release();

    fdisk_context* m_context = nullptr;
    // libfdisk holds the disk: only then may it be told to let go of it.
    bool m_assigned = false;
    bool m_gpt = false;
    std::uint64_t m_startBytes = 0;
    std::uint64_t m_bytes = 0;
    std::string m_typeName;
};

}  // namespace calvora::storage::format
