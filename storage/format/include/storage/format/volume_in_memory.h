#pragma once

#include <cstdint>
#include <string>

#include "storage/format/run_report.h"

namespace calvora::storage::format {

// A file of a volume's size, held in memory, for a mkfs tool that takes the size only from what
// it writes on (mkfs.exfat has no size argument): on a stick that holds less than it claims, the
// file system must end at the real capacity, not at the device's end. The tool writes into this
// file (named to it as /proc/self/fd/N), and what it wrote is then copied onto the medium at the
// same offsets. Bytes the tool did not write stay untouched on the medium, as when it writes
// there itself.
class VolumeInMemory {
public:
    explicit VolumeInMemory(std::uint64_t bytes);

    // Empty when the file is ready, else why not.
    const std::string& error() const { return m_error; }
    int fd() const { return m_file.get(); }
    std::string path() const;

    // Copies every stretch the tool wrote onto the open volume at fd, then flushes it. Empty,
    // or why not.
    std::string copyWrittenTo(int fd) const;

private:
    Descriptor m_file;
    std::string m_error;
};

}  // namespace calvora::storage::format
