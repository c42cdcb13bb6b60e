#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calvora::storage::format {

// A partition as the kernel knows it (sysfs), in bytes.
struct KernelPartition {
    int number = 0;
    std::uint64_t startBytes = 0;
    std::uint64_t sizeBytes = 0;
};

// The partitions the kernel has made devices for on a disk (/dev/sdb), in number order.
std::vector<KernelPartition> kernelPartitions(const std::string& diskPath,
                                              const std::string& sysRoot = "/sys");

// Tells the kernel of one partition through the disk's open descriptor (BLKPG), for kernels
// that do not read partition tables themselves (loop devices without partition scanning,
// kernels built without the parsers). 0 or the errno.
int addKernelPartition(int diskFd, const KernelPartition& partition);
int deleteKernelPartition(int diskFd, int number);

// A loop device keeps the partitions it was told of after its binding ends, for the next image
// attached to it, unless it scans for partitions: that is switched on (which also drops those
// it has now). Nothing for any other disk.
void keepPartitionsToTheBinding(int diskFd);

}  // namespace calvora::storage::format
