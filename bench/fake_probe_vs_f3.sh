#!/usr/bin/env bash
# The quick probe for fake capacity (clvra-format --probe) beside f3probe --destructive
# --time-ops, on the eight stick shapes of the FUSE fake stick of the tests (a loop device over
# its one file): the capacity each names, and the median time of RUNS runs. Needs root (FUSE,
# loop devices), f3 and a build in BUILD_DIR with fake_stick_fuse.
#   bench/fake_probe_vs_f3.sh [BUILD_DIR] [RUNS]
# Goal: the probe names the real capacity within 1 MiB on every shape, in at most f3probe's time
# where f3probe is right.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
format=$build/tools/clvra-format
fuse=$build/tests/storage/format/fake_stick_fuse
for program in "$format" "$fuse"; do
    [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root for FUSE and loop devices" >&2; exit 1; }
for tool in f3probe losetup bc fusermount3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (f3, util-linux, bc, fuse3)" >&2; exit 1; }
done

work=$(mktemp -d)
loop=""
fuse_pid=""
stop_stick() {
    [ -n "$loop" ] && losetup -d "$loop"
    loop=""
    if [ -n "$fuse_pid" ]; then
        fusermount3 -u "$work/mnt" 2>/dev/null || true
        wait "$fuse_pid" 2>/dev/null || true
        fuse_pid=""
    fi
}
trap 'stop_stick; rm -rf "$work"' EXIT
mkdir "$work/mnt"

M=$((1024 * 1024))
G=$((1024 * M))
now() { date +%s.%N; }
median() { printf "%s\n" "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

start_stick() { # CLAIMED REAL [BAD_OFFSET BAD_BYTES KIND]: a fresh fake stick under $loop
    "$fuse" "$work/mnt" "$@" &
    fuse_pid=$!
    for _ in $(seq 1200); do [ -e "$work/mnt/stick" ] && break; sleep 0.05; done
    loop=$(losetup --find --show "$work/mnt/stick")
    case "$loop" in /dev/loop*) ;; *) echo "not a loop device: $loop" >&2; exit 1 ;; esac
}

probe() { # seconds; the capacity named in $work/probe.txt
    local start end
    start=$(now)
    "$format" --probe --yes "$loop" >"$work/probe.txt" 2>&1 || true
    end=$(now)
    echo "$end - $start" | bc -l
}
f3() { # seconds; f3probe's answer in $work/f3.txt
    local start end
    start=$(now)
    f3probe --destructive --time-ops "$loop" >"$work/f3.txt" 2>&1 || true
    end=$(now)
    echo "$end - $start" | bc -l
}
probe_says() {
    sed -n 's/.*real capacity [^(]*(\([0-9]*\) bytes).*/\1/p' "$work/probe.txt" | head -1 |
        awk -v c="$1" '{ printf "%.1f MiB", $1 / 1048576; f = 1 } END { if (!f) printf "%.1f MiB (all)", c / 1048576 }'
}
f3_says() {
    if grep -q "is the real thing" "$work/f3.txt"; then echo "all (good)"; return; fi
    grep -E "Usable size" "$work/f3.txt" | head -1 | sed 's/.*Usable size: *//; s/ *(.*//'
    grep -qE "damaged|fake|limbo" "$work/f3.txt" && grep -oE "(damaged|fake|limbo)" "$work/f3.txt" | head -1
}

printf '%-34s %-14s %-16s %9s %-26s %9s\n' shape truth probe "probe s" f3probe "f3probe s"
shape() { # NAME TRUTH CLAIMED REAL [BAD...]
    local name=$1 truth=$2 claimed=$3 ours=() theirs=() i
    shift 2
    for ((i = 0; i < runs; i++)); do
        start_stick "$@"; ours+=("$(probe)"); stop_stick
        start_stick "$@"; theirs+=("$(f3)"); stop_stick
    done
    printf '%-34s %-14s %-16s %9.2f %-26s %9.2f\n' "$name" "$truth" "$(probe_says "$claimed")" \
        "$(median "${ours[@]}")" "$(f3_says | tr '\n' ' ')" "$(median "${theirs[@]}")"
}

shape "good 1 GiB" "1024 MiB" $G $G
shape "256 MiB of 1 GiB" "256 MiB" $G $((256 * M))
shape "100 MiB of 512 MiB" "100 MiB" $((512 * M)) $((100 * M))
shape "2 GiB of 8 GiB" "2048 MiB" $((8 * G)) $((2 * G))
shape "1 GiB, 1 MiB of wrong bytes" "1024 MiB*" $G $G $((300 * M)) $M flip
shape "1 GiB, 512 KiB of read errors" "1024 MiB*" $G $G $((700 * M)) $((512 * 1024)) error
shape "1 GiB, last 424 MiB wrong bytes" "600 MiB" $G $G $((600 * M)) $((424 * M)) flip
shape "1 GiB, last 424 MiB errors" "600 MiB" $G $G $((600 * M)) $((424 * M)) error
echo "* the stick holds its size; its bad blocks are for the full check (--verify) to find"
