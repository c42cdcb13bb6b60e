#!/usr/bin/env bash
# clvra-format --list against lsblk, whole process against whole process (start-up included),
# interleaved one after the other, with loop devices of this script's own attached beside
# whatever the machine has. Fails when a run inside it failed. Needs root (loop devices) and
# clvra-format in the build.
#   bench/list_vs_lsblk.sh [BUILD_DIR] [LOOP_DEVICES] [RUNS]
# Goal: --list takes at most 3 times as long as lsblk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
loop_count=${2:-16}
runs=${3:-9}
program=$build/tools/clvra-format
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
command -v lsblk >/dev/null || { echo "needs lsblk (util-linux)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for the loop devices" >&2; exit 1; }

work=$(mktemp -d)
loops=()
cleanup() {
    local loop
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

for ((i = 1; i <= loop_count; i++)); do
    truncate -s 64M "$work/stick$i.img"
    loop=$(losetup --find --show "$work/stick$i.img")
    case "$loop" in /dev/loop*) ;; *) echo "not a loop device: $loop" >&2; exit 1 ;; esac
    loops+=("$loop")
done

seconds() { # runs "$@", prints the wall-clock seconds; a failed run ends the bench
    local start end
    start=$(date +%s.%N)
    if ! "$@" >/dev/null 2>"$work/stderr"; then
        echo "failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
# min, median and max of the numbers given
spread() { printf "%s\n" "$@" | sort -g | sed -n "1p;$(( ($# + 1) / 2 ))p;\$p" | xargs; }

list_times=()
lsblk_times=()
ratios=()
for ((i = 1; i <= runs; i++)); do
    t_list=$(seconds "$program" --list)
    t_lsblk=$(seconds lsblk)
    list_times+=("$t_list")
    lsblk_times+=("$t_lsblk")
    ratios+=("$(echo "$t_list / $t_lsblk" | bc -l)")
done

read -r list_min list_median list_max <<<"$(spread "${list_times[@]}")"
read -r lsblk_min lsblk_median lsblk_max <<<"$(spread "${lsblk_times[@]}")"
read -r ratio_min ratio_median ratio_max <<<"$(spread "${ratios[@]}")"
block_devices=$(ls /sys/class/block | wc -l)
printf '%-22s %10s %10s %10s\n' "" "min" "median" "max"
printf '%-22s %10.3f %10.3f %10.3f\n' "clvra-format --list (s)" "$list_min" "$list_median" \
    "$list_max"
printf '%-22s %10.3f %10.3f %10.3f\n' "lsblk (s)" "$lsblk_min" "$lsblk_median" "$lsblk_max"
printf '%-22s %10.2f %10.2f %10.2f\n' "--list / lsblk" "$ratio_min" "$ratio_median" "$ratio_max"
echo "$runs interleaved runs each, $block_devices block devices ($loop_count loop devices of the bench's own); goal: ratio <= 3"
