#!/usr/bin/env bash
# The main window's CPU while it idles (offscreen, on its Home page), first with no block device
# coming or going, then while the bench attaches and detaches a loop device of its own in a loop
# (a machine where containers, snaps or tests use loop devices), with LOOP_DEVICES more of its
# own attached throughout (each one a stick in the drive list). Several windows of SECONDS each,
# interleaved; the CPU is the window's user and system time from /proc/PID/stat. Fails when the
# window does not start or does not live through the bench. Needs root (loop devices) and clvra.
#   bench/window_idle_cpu.sh [BUILD_DIR] [RUNS] [SECONDS] [LOOP_DEVICES] [CYCLE_SECONDS]
# Goal: under 0.5 % of one core with block events arriving.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
seconds=${3:-10}
loop_count=${4:-8}
cycle=${5:-0.5}
source "$root/bench/bench_lib.sh"
program=${CLVRA:-$build/clvra}
bench_need_program "$program"
bench_need_root
bench_attach_loops "$loop_count" 64M
bench_window_home

(cd "$bench_work" && exec "$program" >/dev/null 2>"$bench_work/clvra.stderr") &
window=$!
bench_on_exit "kill $window 2>/dev/null; wait $window 2>/dev/null"
for ((i = 0; i < 300; i++)); do
    [ -S "$XDG_RUNTIME_DIR/Calvora" ] && break
    kill -0 "$window" 2>/dev/null || bench_fail "clvra ended at its start: $(cat "$bench_work/clvra.stderr")"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/Calvora" ] || bench_fail "clvra did not start within 30 s"
sleep 3 # its start-up reads every drive after the first paint

# The window's user + system time in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$window/stat" 2>/dev/null) || bench_fail "clvra has ended: $(cat "$bench_work/clvra.stderr")"
    stat=${stat##*) } # past the program's name, which may hold spaces
    set -- $stat
    echo $((${12} + ${13}))
}
ticks_per_second=$(getconf CLK_TCK)
# Percent of one core the window used over the next $seconds.
cpu_percent_over_a_window() {
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    echo "($after - $before) * 100 / $ticks_per_second / $seconds" | bc -l
}

# Attaches and detaches one loop device over the bench's own image until killed.
churn_image=$bench_work/churn.img
truncate -s 64M "$churn_image"
churn() {
    local loop
    while true; do
        loop=$(losetup --find --show "$churn_image") || exit 1
        case "$loop" in /dev/loop*) ;; *) exit 1 ;; esac
        sleep "$(echo "$cycle / 2" | bc -l)"
        losetup -d "$loop"
        sleep "$(echo "$cycle / 2" | bc -l)"
    done
}
# Detaches whatever loop device is over the churn image.
detach_churned() {
    losetup --list --noheadings --output NAME --associated "$churn_image" | xargs -r -n1 losetup -d
}
churner=
bench_on_exit '[ -z "$churner" ] || kill "$churner" 2>/dev/null; detach_churned'

quiet=()
busy=()
for ((i = 1; i <= runs; i++)); do
    quiet+=("$(cpu_percent_over_a_window)")
    churn &
    churner=$!
    busy+=("$(cpu_percent_over_a_window)")
    kill "$churner"
    wait "$churner" 2>/dev/null || true
    churner=
    detach_churned
done
cpu_ticks >/dev/null # the window lived through it all

bench_header "window's CPU, % of one core"
bench_row "idle, no block events" "%10.2f" "${quiet[@]}"
bench_row "idle, a loop device every ${cycle} s" "%10.2f" "${busy[@]}"
echo "$runs interleaved windows of $seconds s each, offscreen, $loop_count loop devices of the" \
    "bench's own listed; $(getconf CLK_TCK) ticks/s; goal: < 0.5 % with block events arriving"
