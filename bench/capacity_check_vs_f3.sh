#!/usr/bin/env bash
# A full format with the check for bad and fake capacity (clvra-format --verify: pattern write,
# read-back, zeros, file system) against f3write + f3read on a mounted ext2, on the same 1 GiB
# loop device, side by side in one run. Needs root (loop devices, mounts), f3 and e2fsprogs, and
# a build in build/.
#   bench/capacity_check_vs_f3.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
# Goal: the format with the check <= 1.1 x f3write + f3read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mib=${2:-1024}
runs=${3:-3}
format=$build/tools/clvra-format
[ -x "$format" ] || { echo "build $format first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for the loop device" >&2; exit 1; }
for tool in f3write f3read mkfs.ext2 losetup bc; do
    command -v "$tool" >/dev/null || { echo "needs $tool (f3, e2fsprogs, util-linux, bc)" >&2; exit 1; }
done

work=$(mktemp -d)
loop=""
cleanup() {
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    [ -n "$loop" ] && losetup -d "$loop"
    mountpoint -q "$work/ext2" && umount "$work/ext2"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/mnt" "$work/ext2"

now() { date +%s.%N; }
median() { printf "%s\n" "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

attach() { # attach "$1" with the losetup options that follow; only ever a loop device
    loop=$(losetup --find --show "${@:2}" "$1")
    case "$loop" in /dev/loop*) ;; *) echo "not a loop device: $loop" >&2; exit 1 ;; esac
}
detach() { losetup -d "$loop"; loop=""; }

with_check() { # seconds of one full format with the check
    local start end
    start=$(now)
    "$format" --verify --yes --fs FAT32 --label BENCH "$loop" >"$work/report.txt" 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}
f3_pair() { # seconds of f3write + f3read on a fresh ext2 (made and mounted outside the clock)
    local start end
    mkfs.ext2 -q -F "$loop"
    mount "$loop" "$work/mnt"
    start=$(now)
    f3write "$work/mnt" >/dev/null 2>&1
    f3read "$work/mnt" >"$work/f3read.txt" 2>&1
    end=$(now)
    umount "$work/mnt"
    echo "$end - $start" | bc -l
}
side_by_side() { # both on $loop, alternating, medians
    local ours=() theirs=() i t_ours t_f3
    for ((i = 0; i < runs; i++)); do
        ours+=("$(with_check)")
        theirs+=("$(f3_pair)")
    done
    t_ours=$(median "${ours[@]}")
    t_f3=$(median "${theirs[@]}")
    printf 'clvra-format --verify (FAT32)   %7.3f s  ratio %.2f\n' "$t_ours" \
        "$(echo "$t_ours / $t_f3" | bc -l)"
    printf 'f3write + f3read (ext2)         %7.3f s\n' "$t_f3"
    echo "   the last format's passes:"
    grep -E "Test pattern|Zeros written|read back as written|Bad blocks" "$work/report.txt" |
        sed 's/^/     /' || true
    echo "   the last f3read:"
    grep -E "Data OK|Data LOST|Average reading" "$work/f3read.txt" | sed 's/^ */     /' || true
}

image=$work/stick.img
truncate -s "${size_mib}M" "$image"

attach "$image"
echo "== ${size_mib} MiB loop device $loop over a file (page cache below it), median of $runs"
side_by_side
detach

attach "$image" --direct-io=on
echo "== ${size_mib} MiB loop device $loop with direct I/O to its file (no cache below it)"
side_by_side
detach

# A backing file system that cannot punch holes (ext2): the loop device's zero-out falls back
# to writing zeros, a third pass over the drive, as on a real stick.
ext2=$work/ext2.img
truncate -s "$((size_mib + 64))M" "$ext2"
mkfs.ext2 -q "$ext2"
mount -o loop "$ext2" "$work/ext2"
truncate -s "${size_mib}M" "$work/ext2/stick.img"
attach "$work/ext2/stick.img" --direct-io=on
echo "== ${size_mib} MiB loop device $loop over a file on ext2, direct I/O (zeros are written)"
side_by_side
detach
