/*
 * Erases every file system and partition-table signature libblkid finds in a byte range of an open
 * device, and returns the names it erased. A probe is bound to the descriptor and range, and both
 * superblock and partition probing are switched on. Each successful blkid_do_probe is then
 * followed by blkid_do_wipe. On any failure the error text is set and nullopt is returned.
 */
#include "storage/format/signature_wipe.h"

#include <blkid.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace calvora::storage::format {
namespace {

struct ProbeDeleter {
    // Lets unique_ptr release the probe with libblkid's own free call on every return path.
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// Empty when the probe holds no value of that name, so a caller can try another name next.
std::string valueOf(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, name, &value, nullptr) != 0 || value == nullptr) {
        return {};
    }
    return value;
}

}  // namespace

// Offset and size are handed to libblkid unchanged; a size of 0 lets the probe reach the device's
// end, as the whole-disk wipe with 0, 0 relies on.
std::optional<std::vector<std::string>> wipeAllSignatures(int fd, std::uint64_t offset,
                                                          std::uint64_t size, std::string& error) {
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd, static_cast<blkid_loff_t>(offset),
                                         static_cast<blkid_loff_t>(size)) != 0) {
        error = "libblkid cannot read the device";
        return std::nullopt;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(
        probe.get(), BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_BADCSUM);
    blkid_probe_enable_partitions(probe.get(), 1);
    // FORCE_GPT reports GPT even when a protective MBR sits in front of it.
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_MAGIC | BLKID_PARTS_FORCE_GPT);
    std::vector<std::string> wiped;
    // Each probe finds the next signature; a wiped one is not found again.
    while (blkid_do_probe(probe.get()) == 0) {
        std::string name = valueOf(probe.get(), "TYPE");
        if (name.empty()) {
            // A superblock names itself in TYPE and a partition table in PTTYPE; when neither is
            // set the name stays empty.
            name = valueOf(probe.get(), "PTTYPE");
        }
        // The 0 makes this a real erase of the magic just probed, not a dry run, which is what
        // ends the loop.
        if (blkid_do_wipe(probe.get(), 0) != 0) {
            error = "cannot erase the " + name + " signature (" + std::strerror(errno) + ")";
            return std::nullopt;
        }
        wiped.push_back(name);
    }
    return wiped;
}

}  // namespace calvora::storage::format
