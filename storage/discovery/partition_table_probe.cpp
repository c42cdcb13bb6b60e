/*
 * Reads the partition table of a block device with libblkid, given either a device path or an open
 * file descriptor, and lists each partition's number, start and size in bytes together with the
 * table's type. Both entry points hand their probe to tableOf, and ProbeDeleter frees it on every
 * return path. partitionDevicePath then builds the device path of a partition from its disk path
 * and number.
 */
#include "storage/discovery/partition_table_probe.h"

#include <blkid/blkid.h>

#include <cctype>
#include <memory>

#include "storage/discovery/buffered_reads.h"

namespace calvora::storage::discovery {
namespace {

struct ProbeDeleter {
    // Lets std::unique_ptr release the probe through libblkid, so an early return in either entry
    // point cannot leak it.
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// The partition table the probe finds.
std::optional<ProbedPartitionTable> tableOf(blkid_probe probe) {
    // Only partition probing is on, so a file system that fills the whole device cannot stand in
    // for a table.
    blkid_probe_enable_superblocks(probe, 0);
    blkid_probe_enable_partitions(probe, 1);
    // A nonzero result covers nothing found, ambivalent signatures and read errors alike; each of
    // them yields no table.
    if (blkid_do_safeprobe(probe) != 0) {
        return std::nullopt;
    }
    blkid_partlist list = blkid_probe_get_partitions(probe);
    if (list == nullptr) {
        return std::nullopt;
    }
    ProbedPartitionTable table;
    if (blkid_parttable parent = blkid_partlist_get_table(list)) {
        const char* type = blkid_parttable_get_type(parent);
        // A table whose type libblkid does not report still comes back, with an empty type.
        table.type = type != nullptr ? type : "";
    }
    const int count = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < count; ++i) {
        blkid_partition partition = blkid_partlist_get_partition(list, i);
        // A null entry is skipped, so partitions may end up holding fewer entries than count.
        if (partition == nullptr) {
            continue;
        }
        ProbedPartition probed;
        probed.number = blkid_partition_get_partno(partition);
        // libblkid counts in 512-byte sectors whatever the device's own sector size.
        probed.startBytes = static_cast<std::uint64_t>(blkid_partition_get_start(partition)) * 512;
        // For example, a partition of 2048 sectors has 2048 * 512 = 1048576 bytes.
        probed.sizeBytes = static_cast<std::uint64_t>(blkid_partition_get_size(partition)) * 512;
        table.partitions.push_back(probed);
    }
    return table;
}

}  // namespace

std::optional<ProbedPartitionTable> probePartitionTable(const std::string& path) {
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(
        blkid_new_probe_from_filename(path.c_str()));
    if (!probe) {
        return std::nullopt;
    }
    return tableOf(probe.get());
}

std::optional<ProbedPartitionTable> probePartitionTableAt(int fd) {
    // buffered is declared before the probe, so it is destroyed after it and lasts through the
    // whole of tableOf.
    const BufferedReads buffered(fd);
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe());
    // Offset 0 and size 0 make libblkid probe the whole device behind fd.
    if (!probe || blkid_probe_set_device(probe.get(), fd, 0, 0) != 0) {
        return std::nullopt;
    }
    return tableOf(probe.get());
}

std::string partitionDevicePath(const std::string& diskPath, int number) {
    // A disk name ending in a digit takes a "p" before the number: "sda" with 1 gives "sda1",
    // "nvme0n1" with 1 gives "nvme0n1p1", and an empty path gives just "1".
    const bool endsInDigit =
        !diskPath.empty() && std::isdigit(static_cast<unsigned char>(diskPath.back())) != 0;
    return diskPath + (endsInDigit ? "p" : "") + std::to_string(number);
}

}  // namespace calvora::storage::discovery
