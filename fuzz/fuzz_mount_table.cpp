// The mount table and the swap list are read from /proc, but their paths come from whoever
// mounted what: any text must parse without crashing, and every entry must keep its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/discovery/mount_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace calvora::storage;
    using namespace calvora::storage::discovery;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const MountEntry& entry : parseMountInfo(text)) {
        if (entry.mountPoint.size() > size || entry.source.size() > size) {
            std::abort();
        }
        // A folder is always at or below itself.
        if (!isAtOrBelow(entry.mountPoint, entry.mountPoint)) {
            std::abort();
        }
        isAtOrBelow(entry.source, entry.mountPoint);
    }
    for (const SwapEntry& swap : parseSwaps(text)) {
        if (swap.path.size() > size) {
            std::abort();
        }
    }
    return 0;
}
