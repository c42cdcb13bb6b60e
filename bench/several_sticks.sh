#!/usr/bin/env bash
# Four sticks formatted by one clvra-format call (side by side, one process each) against four
# calls one after another, quick and full, on four loop devices of this script's own, in one
# run. Needs root (loop devices) and clvra-format in the build.
#   bench/several_sticks.sh [BUILD_DIR] [SIZE_MIB]
# Goal: one call for four sticks takes no longer than the slowest stick alone would, where the
# device, not the program, is the limit; on loop devices over one disk the disk is shared, so
# a full format gains little, a quick one (mostly mkfs start-up) gains most.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size_mib=${2:-256}
program=$build/tools/clvra-format
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for the loop devices" >&2; exit 1; }

work=$(mktemp -d)
loops=()
cleanup() {
    local loop
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

for i in 1 2 3 4; do
    truncate -s "${size_mib}M" "$work/stick$i.img"
    loop=$(losetup --find --show "$work/stick$i.img")
    case "$loop" in /dev/loop*) ;; *) echo "not a loop device: $loop" >&2; exit 1 ;; esac
    loops+=("$loop")
done

seconds() { # runs "$@" in the work folder (the reports land there), prints wall-clock seconds
    local start end
    start=$(date +%s.%N)
    (cd "$work" && "$@" >/dev/null 2>&1) || echo "failed: $*" >&2
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
sequential() {
    local loop
    for loop in "${loops[@]}"; do "$program" --yes --label BENCH "$@" "$loop" || return 1; done
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# Full first: it leaves FAT32 behind, which a quick format then keeps.
full_one=$(seconds "$program" --yes --label BENCH "${loops[@]}")
full_four=$(seconds sequential)
quick_one=$(seconds "$program" --yes --quick --label BENCH "${loops[@]}")
quick_four=$(seconds sequential --quick)

printf '%-8s %14s %16s %8s\n' "format" "one call (s)" "four calls (s)" "ratio"
printf '%-8s %14.2f %16.2f %8s\n' full "$full_one" "$full_four" "$(ratio "$full_one" "$full_four")"
printf '%-8s %14.2f %16.2f %8s\n' quick "$quick_one" "$quick_four" \
    "$(ratio "$quick_one" "$quick_four")"
echo "four ${size_mib} MiB loop devices; ratio < 1: the single call is faster"
