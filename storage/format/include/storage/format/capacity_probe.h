#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/format/capacity_check.h"

// The quick probe for fake capacity: instead of the whole surface, blocks tagged with their
// position and the run's seed are written at chosen positions on a 1 MiB grid and read back past
// every cache. A fake stick either maps its later blocks onto earlier ones (a block then reads
// back the tag of another position, their distance a multiple of what it holds) or loses what
// is written past what it holds (the tag reads back wrong, or not at all).
//
// Positions: a run of d consecutive MiB at the start, and every d-th MiB up to the end, d the
// square root of the claimed MiB (8 GiB: 90 + 91 blocks). Whatever the stick holds, R MiB, the
// first d-th MiB at or past R lands inside the run at the start, at distance exactly R: so
// about 2·√(MiB) blocks find any wrap-around on the grid, where probing powers of two only finds
// a stick that holds a power of two. The far positions are written in rounds that double, each
// read back before the next, so a small fake is named after a few rounds. A stick that loses
// its tail is narrowed to 1 MiB by bisection between the last good and the first lost position.
namespace calvora::storage::format {

inline constexpr std::uint64_t kProbeGridBytes = 1024 * 1024;

struct ProbeResult {
    CheckOutcome outcome = CheckOutcome::Done;
    std::string error;  // when Failed
    std::uint64_t claimedBytes = 0;
    // What the stick holds, when the probe found less than it claims (to 1 MiB).
    std::optional<std::uint64_t> realCapacity;
    // The real capacity is where later blocks land on earlier ones (not where writes are lost):
    // the stick wraps there, counted from the start of what was probed.
    bool wraps = false;
    // Sampled positions below the real capacity that did not read back their tag: bad blocks.
    std::vector<std::uint64_t> badSamples;
    std::uint64_t blocksWritten = 0;
    std::uint64_t blocksRead = 0;
    bool wroteAnything = false;
    // With keepData: every block the probe overwrote was put back and read back as it was.
    bool restored = false;
    // With keepData: blocks whose old content could not be read (so not put back) or did not
    // read back as it was after being put back.
    std::uint64_t blocksNotRestored = 0;
    double seconds = 0;
};

// Probes bytes [0, claimed) of the open device (O_DIRECT for a block device). With keepData
// every block is read before it is overwritten and put back at the end (in the reverse order
// of the writes, so a block two positions share ends with what it held first). progress hears
// the percentage of the planned blocks done; false stops the probe (and puts back what it wrote).
ProbeResult probeCapacity(int fd, std::uint64_t claimed, bool keepData,
                          const CheckProgress& progress);

// What the probe found, as the check's findings that decide a format's end: the real capacity,
// and a bad block for each lost sample.
CheckFindings findingsOfProbe(const ProbeResult& result);

// The report's lines: what was probed, what the stick holds, and (keepData) what it holds now.
std::vector<std::string> probeFindingLines(const ProbeResult& result, bool keepData);

}  // namespace calvora::storage::format
