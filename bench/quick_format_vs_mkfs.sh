#!/usr/bin/env bash
# A quick format by clvra-format as root against the bare mkfs tool on the same loop device,
# whole process against whole process (start-up included), interleaved, several runs: FAT32
# against mkfs.fat -F 32, NTFS against mkfs.ntfs -Q. Fails when a run inside it failed.
# Needs root (loop devices), dosfstools, ntfs-3g and clvra-format in the build.
#   bench/quick_format_vs_mkfs.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
# Goal: each ratio <= 1.2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size_mib=${2:-1024}
runs=${3:-9}
source "$root/bench/bench_lib.sh"
program=$build/tools/clvra-format
bench_need_program "$program"
bench_need_root
for tool in mkfs.fat mkfs.ntfs; do command -v "$tool" >/dev/null || bench_fail "needs $tool"; done
loop=$(bench_attach_loop "${size_mib}M")
bench_loops+=("$loop")

bench_header
for fs in FAT32 NTFS; do
    case $fs in
        FAT32) anchor=(mkfs.fat -F 32 -n BENCH "$loop") ;;
        NTFS) anchor=(mkfs.ntfs -Q -F -L BENCH "$loop") ;;
    esac
    ours=()
    theirs=()
    ratios=()
    for ((i = 1; i <= runs; i++)); do
        t_ours=$(bench_seconds "$program" --yes --quick --fs "$fs" --label BENCH "$loop")
        t_theirs=$(bench_seconds "${anchor[@]}")
        ours+=("$t_ours")
        theirs+=("$t_theirs")
        ratios+=("$(bench_ratio "$t_ours" "$t_theirs")")
    done
    bench_row "quick $fs, clvra-format (s)" "%10.3f" "${ours[@]}"
    bench_row "${anchor[0]} ${anchor[1]} (s)" "%10.3f" "${theirs[@]}"
    bench_row "quick $fs / ${anchor[0]}" "%10.2f" "${ratios[@]}"
done
echo "one ${size_mib} MiB loop device, $runs interleaved runs each"
