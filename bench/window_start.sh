#!/usr/bin/env bash
# The main window's start: from the moment the process is started to the main window's first
# paint, splash and licence agreement off, offscreen, against an empty Qt window's start, whole
# process against whole process, interleaved, several runs, with loop devices of the bench's own
# attached beside whatever the machine has (each one a stick in the drive list). Fails when a
# run failed. Needs root (loop devices), the build's window_start (clvra's own wiring with a
# stamp at the first paint) and bare_window_start.
#   bench/window_start.sh [BUILD_DIR] [RUNS] [LOOP_DEVICES]
# Goal: the main window is shown within 300 ms of the start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-9}
loop_count=${3:-16}
source "$root/bench/bench_lib.sh"
window=${WINDOW_START:-$build/window_start}
bare=$build/bare_window_start
bench_need_program "$window"
bench_need_program "$bare"
bench_need_root
bench_attach_loops "$loop_count" 64M

bench_window_home

# Milliseconds from starting the program to its first paint; a failed run ends the bench.
milliseconds_to_paint() {
    local start stamp
    start=$(date +%s%N)
    if ! stamp=$(timeout 60 "$1" 2>"$bench_work/stderr") || [ -z "$stamp" ]; then
        echo "bench failed: $1 painted nothing" >&2
        tail -n 20 "$bench_work/stderr" >&2
        exit 1
    fi
    echo "($stamp - $start) / 1000000" | bc -l
}

milliseconds_to_paint "$window" >/dev/null # a first start fills the home and the page cache
window_times=()
bare_times=()
for ((i = 1; i <= runs; i++)); do
    window_times+=("$(milliseconds_to_paint "$window")")
    bare_times+=("$(milliseconds_to_paint "$bare")")
done

bench_header "first paint after the start (ms)"
bench_row "main window" "%10.0f" "${window_times[@]}"
bench_row "empty Qt window" "%10.0f" "${bare_times[@]}"
echo "$runs interleaved runs each, offscreen, splash and licence off, $(ls /sys/class/block | wc -l)" \
    "block devices ($loop_count loop devices of the bench's own); goal: main window < 300 ms"
