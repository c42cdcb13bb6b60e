#!/usr/bin/env bash
# Four sticks formatted by one clvra-format call (side by side, one process each) against four
# calls one after another, quick and full, on four loop devices of this script's own: whole
# process against whole process, interleaved, several runs. Fails when a run inside it failed.
# Needs root (loop devices) and clvra-format in the build.
#   bench/several_sticks.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
# Goal: one call for four sticks takes no longer than four calls in a row (ratio <= 1); where
# the device, not the program, is the limit, no longer than the slowest stick alone would. On
# loop devices over one disk the disk is shared, so a full format gains little, a quick one
# (mostly mkfs start-up) gains most.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size_mib=${2:-256}
runs=${3:-3}
source "$root/bench/bench_lib.sh"
program=$build/tools/clvra-format
bench_need_program "$program"
bench_need_root
bench_attach_loops 4 "${size_mib}M"

one_call() { "$program" --yes --label BENCH "$@" "${bench_loops[@]}"; }
four_calls() {
    local loop
    for loop in "${bench_loops[@]}"; do "$program" --yes --label BENCH "$@" "$loop" || return 1; done
}

# Full first: it leaves FAT32 behind, which a quick format then keeps.
for kind in full quick; do
    option=()
    [ "$kind" = quick ] && option=(--quick)
    one=()
    four=()
    ratios=()
    for ((i = 1; i <= runs; i++)); do
        t_one=$(bench_seconds one_call "${option[@]}")
        t_four=$(bench_seconds four_calls "${option[@]}")
        one+=("$t_one")
        four+=("$t_four")
        ratios+=("$(bench_ratio "$t_one" "$t_four")")
    done
    [ "$kind" = full ] && bench_header
    bench_row "$kind, one call (s)" "%10.2f" "${one[@]}"
    bench_row "$kind, four calls (s)" "%10.2f" "${four[@]}"
    bench_row "$kind, one call / four calls" "%10.2f" "${ratios[@]}"
done
echo "four ${size_mib} MiB loop devices, $runs interleaved runs each; ratio < 1: the single call" \
    "is faster"
