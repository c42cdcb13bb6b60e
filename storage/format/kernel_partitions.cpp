/*
 * Reads the partitions the kernel lists for a disk from sysfs, and adds or deletes the kernel's
 * partitions through the BLKPG ioctl, which changes only the kernel's view and never the partition
 * table on the medium. kernelPartitions gives each one's number, start and size in bytes, sorted
 * by number, for a caller to compare with what the medium holds. The add and delete calls return 0
 * or the errno of the failed ioctl. keepPartitionsToTheBinding turns on a loop device's partition
 * scanning.
 */
#include "storage/format/kernel_partitions.h"

#include <linux/blkpg.h>
#include <linux/loop.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace calvora::storage::format {
namespace fs = std::filesystem;
namespace {

// A missing or unreadable file, or one that does not start with a number, gives 0.
std::uint64_t numberIn(const fs::path& file) {
    std::ifstream in(file);
    std::uint64_t value = 0;
    in >> value;
    return in ? value : 0;
}

// BLKPG takes the start and length in bytes, not sectors. Returns 0 on success, else the errno the
// ioctl left.
int partitionIoctl(int diskFd, int op, const KernelPartition& partition) {
    blkpg_partition part{};
    part.start = static_cast<long long>(partition.startBytes);
    part.length = static_cast<long long>(partition.sizeBytes);
    part.pno = partition.number;
    blkpg_ioctl_arg argument{};
    argument.op = op;
    argument.datalen = sizeof part;
    argument.data = &part;
    return ::ioctl(diskFd, BLKPG, &argument) == 0 ? 0 : errno;
}

}  // namespace

// The disk's folder is named by the last part of its path (/dev/sdb gives sdb). An unreadable
// folder ends the loop through the error code and gives an empty list. Example: start 2048 and
// size 4096 become 1048576 and 2097152 bytes.
std::vector<KernelPartition> kernelPartitions(const std::string& diskPath,
                                              const std::string& sysRoot) {
    std::vector<KernelPartition> partitions;
    const std::string disk = fs::path(diskPath).filename().string();
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sysRoot) / "block" / disk, error)) {
        const fs::path folder = entry.path();
        if (!fs::exists(folder / "partition")) {
            continue;
        }
        // sysfs counts in 512-byte sectors whatever the disk's own sector size.
        partitions.push_back({static_cast<int>(numberIn(folder / "partition")),
                              numberIn(folder / "start") * 512, numberIn(folder / "size") * 512});
    }
    // Directory order is unspecified, so the list is sorted by partition number.
    std::sort(
        partitions.begin(), partitions.end(),
        [](const KernelPartition& a, const KernelPartition& b) { return a.number < b.number; });
    return partitions;
}

int addKernelPartition(int diskFd, const KernelPartition& partition) {
    return partitionIoctl(diskFd, BLKPG_ADD_PARTITION, partition);
}

// Only the number picks the partition to delete; start and length are passed as 0.
int deleteKernelPartition(int diskFd, int number) {
    return partitionIoctl(diskFd, BLKPG_DEL_PARTITION, KernelPartition{number, 0, 0});
}

// Nothing happens on a device that is not a loop device (the status ioctl fails) or whose scanning
// is already on; the result of setting the flag is not checked.
void keepPartitionsToTheBinding(int diskFd) {
    loop_info64 info{};
    if (::ioctl(diskFd, LOOP_GET_STATUS64, &info) != 0 ||
        (info.lo_flags & LO_FLAGS_PARTSCAN) != 0) {
        return;
    }
    info.lo_flags |= LO_FLAGS_PARTSCAN;
    ::ioctl(diskFd, LOOP_SET_STATUS64, &info);
}

}  // namespace calvora::storage::format
