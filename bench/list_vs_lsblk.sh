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
source "$root/bench/bench_lib.sh"
program=$build/tools/clvra-format
bench_need_program "$program"
command -v lsblk >/dev/null || bench_fail "needs lsblk (util-linux)"
bench_need_root
bench_attach_loops "$loop_count" 64M

list_times=()
lsblk_times=()
ratios=()
for ((i = 1; i <= runs; i++)); do
    t_list=$(bench_seconds "$program" --list)
    t_lsblk=$(bench_seconds lsblk)
    list_times+=("$t_list")
    lsblk_times+=("$t_lsblk")
    ratios+=("$(bench_ratio "$t_list" "$t_lsblk")")
done

bench_header
bench_row "clvra-format --list (s)" "%10.3f" "${list_times[@]}"
bench_row "lsblk (s)" "%10.3f" "${lsblk_times[@]}"
bench_row "--list / lsblk" "%10.2f" "${ratios[@]}"
echo "$runs interleaved runs each, $(ls /sys/class/block | wc -l) block devices ($loop_count loop" \
    "devices of the bench's own); goal: ratio <= 3"
