#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calvora::storage::discovery {

struct ProbedPartition {
    int number = 0;
    std::uint64_t startBytes = 0;
    std::uint64_t sizeBytes = 0;
};

// A partition table that libblkid finds on a disk or image, whether or not the kernel has
// read it.
struct ProbedPartitionTable {
    std::string type;  // "dos", "gpt", ...
    std::vector<ProbedPartition> partitions;
};

// Reads only; a FAT or NTFS boot sector on the whole device is not a partition table. An exFAT
// boot sector comes back as a "dos" table without partitions (oddLayoutOf knows it for one).
std::optional<ProbedPartitionTable> probePartitionTable(const std::string& path);
// The same through a descriptor the caller holds; it stays open.
std::optional<ProbedPartitionTable> probePartitionTableAt(int fd);

// The kernel's name for partition number of a disk: /dev/sdb + 1 is /dev/sdb1, /dev/loop5 + 1
// is /dev/loop5p1 (a "p" when the disk's name ends in a digit).
std::string partitionDevicePath(const std::string& diskPath, int number);

}  // namespace calvora::storage::discovery
