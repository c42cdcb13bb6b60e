#!/usr/bin/env bash
# The quick probe for fake capacity (clvra-format --probe), and a quick format with the check
# (--quick --verify, whose check is the probe), beside f3probe --destructive --time-ops, on the
# eight stick shapes of the FUSE fake stick of the tests (a loop device over its one file): the
# capacity each names, and the median time of RUNS runs. Needs root (FUSE,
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
for tool in f3probe losetup bc fusermount3 mkfs.fat; do
    command -v "$tool" >/dev/null ||
        { echo "needs $tool (f3, util-linux, bc, fuse3, dosfstools)" >&2; exit 1; }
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
quick_checked() { # seconds; the report of a quick FAT32 format with the check in $work/quick.txt
    local start end
    # The engine grants a quick format only over the same file system.
    mkfs.fat -F 32 "$loop" >/dev/null 2>&1
    start=$(now)
    "$format" --quick --verify --yes "$loop" >"$work/quick.txt" 2>&1 || true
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
# What each names as the stick's capacity, in bytes.
probe_bytes() { # CLAIMED [REPORT]: the real capacity the probe names, or the claimed size it confirms
    local named report=${2:-$work/probe.txt}
    named=$(sed -n 's/.*real capacity [^(]*(\([0-9]*\) bytes).*/\1/p' "$report" | head -1)
    if [ -n "$named" ]; then echo "$named"
    elif grep -q "holds all" "$report"; then echo "$1"
    else echo ""; fi
}
f3_bytes() { # f3probe's "*Usable* size: ... (N blocks)" in blocks of its "Physical block size"
    local blocks order
    blocks=$(sed -n 's/.*\*Usable\* size:.*(\([0-9]*\) blocks).*/\1/p' "$work/f3.txt" | head -1)
    order=$(sed -n 's/.*Physical block size:.*(2^\([0-9]*\) Bytes).*/\1/p' "$work/f3.txt" | head -1)
    if [ -n "$blocks" ] && [ -n "$order" ]; then echo $((blocks << order)); fi
}
f3_word() { # f3probe's own verdict
    if grep -q "is the real thing" "$work/f3.txt"; then echo good
    else { grep -oE "is (damaged|a counterfeit of type [a-z]+)" "$work/f3.txt" || echo "is no answer"; } |
        head -1 | sed 's/is //; s/a counterfeit of type /fake /'; fi
}
# The answers of every run, once each: "256.0 MiB right", or several joined by " / ".
answers() { printf "%s\n" "$@" | sort -u | paste -sd '/' | sed 's|/| / |g'; }
# "256.0 MiB right" or "0.0 MiB wrong": the capacity named, and whether it is within 1 MiB of
# the truth.
judged() { # BYTES TRUTH_BYTES
    if [ -z "$1" ]; then echo "none wrong"; return; fi
    local off=$(($1 - $2))
    off=${off#-}
    awk -v b="$1" -v ok=$((off <= M)) 'BEGIN { printf "%.1f MiB %s", b / 1048576, ok ? "right" : "wrong" }'
}

printf '%-32s %-10s | %-18s %8s | %-18s %8s | %-32s %9s\n' shape truth probe "probe s" \
    "quick+check" "q+c s" f3probe "f3probe s"
shape() { # NAME TRUTH_MIB CLAIMED REAL [BAD...]
    local name=$1 truth=$(($2 * M)) claimed=$3 ours=() quick=() theirs=() i
    local probe_said=() quick_said=() f3_said=()
    shift 2
    for ((i = 0; i < runs; i++)); do
        start_stick "$@"; ours+=("$(probe)"); stop_stick
        probe_said+=("$(judged "$(probe_bytes "$claimed")" $truth)")
        start_stick "$@"; quick+=("$(quick_checked)"); stop_stick
        quick_said+=("$(judged "$(probe_bytes "$claimed" "$work/quick.txt")" $truth)")
        start_stick "$@"; theirs+=("$(f3)"); stop_stick
        f3_said+=("$(judged "$(f3_bytes)" $truth) ($(f3_word))")
    done
    printf '%-32s %-10s | %-18s %8.2f | %-18s %8.2f | %-32s %9.2f\n' "$name" \
        "$(($truth / M)) MiB" "$(answers "${probe_said[@]}")" "$(median "${ours[@]}")" \
        "$(answers "${quick_said[@]}")" "$(median "${quick[@]}")" \
        "$(answers "${f3_said[@]}")" "$(median "${theirs[@]}")"
}

shape "good 1 GiB" 1024 $G $G
shape "256 MiB of 1 GiB" 256 $G $((256 * M))
shape "100 MiB of 512 MiB" 100 $((512 * M)) $((100 * M))
shape "2 GiB of 8 GiB" 2048 $((8 * G)) $((2 * G))
shape "1 GiB, 1 MiB of wrong bytes" 1024 $G $G $((300 * M)) $M flip
shape "1 GiB, 512 KiB of read errors" 1024 $G $G $((700 * M)) $((512 * 1024)) error
shape "1 GiB, last 424 MiB wrong bytes" 600 $G $G $((600 * M)) $((424 * M)) flip
shape "1 GiB, last 424 MiB errors" 600 $G $G $((600 * M)) $((424 * M)) error
echo "right: the capacity named is within 1 MiB of what the stick holds; each time the median of $runs"
echo "runs, each on a fresh stick. The two sticks with a small bad range hold their size: their bad"
echo "blocks are for the full check (--verify) to find."
