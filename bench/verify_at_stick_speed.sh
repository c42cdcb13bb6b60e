#!/usr/bin/env bash
# A full format with the check for bad and fake capacity (clvra-format --verify) against one
# dd write and one dd read of the whole device, on a loop device throttled to a stick's speed
# (the block I/O controller of cgroup v1: reads and writes at BYTES_PER_SECOND), whole process
# against whole process, interleaved, several runs. Fails when a run inside it failed.
# Needs root (loop devices, cgroups), dosfstools and clvra-format in the build.
#   bench/verify_at_stick_speed.sh [BUILD_DIR] [SIZE_MIB] [RUNS] [BYTES_PER_SECOND]
# Goal: the format with the check <= 1.1 x dd write + dd read: two passes over the stick, as
# the check needs, and no third.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size_mib=${2:-256}
runs=${3:-3}
rate=${4:-30000000}
source "$root/bench/bench_lib.sh"
program=$build/tools/clvra-format
bench_need_program "$program"
bench_need_root
command -v mkfs.fat >/dev/null || bench_fail "needs mkfs.fat (dosfstools)"
controller=/sys/fs/cgroup/blkio
[ -w "$controller/cgroup.procs" ] || bench_fail "needs the blkio controller of cgroup v1 at $controller"
loop=$(bench_attach_loop "${size_mib}M")
bench_loops+=("$loop")

group=$controller/calvora-bench-$$
mkdir "$group"
bench_on_exit "rmdir '$group'"
number=$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')
echo "$number $rate" >"$group/blkio.throttle.write_bps_device"
echo "$number $rate" >"$group/blkio.throttle.read_bps_device"

# Runs "$@" inside the throttled group.
throttled() { (echo "$BASHPID" >"$group/cgroup.procs" && exec "$@"); }
dd_both() {
    # The device's size and no more: a dd that runs into its end fails.
    throttled dd if=/dev/zero of="$loop" bs=4M count=$((size_mib / 4)) oflag=direct conv=fsync \
        status=none &&
        throttled dd if="$loop" of=/dev/null bs=4M iflag=direct status=none
}

ours=()
theirs=()
ratios=()
for ((i = 1; i <= runs; i++)); do
    t_ours=$(bench_seconds throttled "$program" --yes --verify --label BENCH "$loop")
    t_theirs=$(bench_seconds dd_both)
    ours+=("$t_ours")
    theirs+=("$t_theirs")
    ratios+=("$(bench_ratio "$t_ours" "$t_theirs")")
done
bench_header
bench_row "--verify, clvra-format (s)" "%10.2f" "${ours[@]}"
bench_row "dd write + dd read (s)" "%10.2f" "${theirs[@]}"
bench_row "--verify / dd write + read" "%10.2f" "${ratios[@]}"
echo "one ${size_mib} MiB loop device at $rate bytes/s, $runs interleaved runs"
