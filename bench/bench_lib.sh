# Shared by the shell benches (source it): a work folder of the bench's own, loop devices over
# image files in it, timing that ends the bench when a run fails, and min/median/max.
# The caller sets `build` (the build folder) before sourcing.

bench_work=$(mktemp -d)
bench_loops=()
bench_cleanups=()
bench_cleanup() {
    local step loop
    for step in "${bench_cleanups[@]}"; do eval "$step" || true; done
    for loop in "${bench_loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
    rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# Runs a command when the bench ends (before its loop devices are detached).
bench_on_exit() { bench_cleanups+=("$1"); }

bench_fail() {
    echo "bench failed: $*" >&2
    exit 1
}

bench_need_root() { [ "$(id -u)" -eq 0 ] || bench_fail "needs root for the loop devices"; }

bench_need_program() { [ -x "$1" ] || bench_fail "build $1 first"; }

# Attaches a loop device over a new sparse image file of SIZE (truncate's units) in the work
# folder and prints it; only ever a loop device over the bench's own file.
bench_attach_loop() {
    local image loop
    image=$(mktemp "$bench_work/stick-XXXXXX.img")
    truncate -s "$1" "$image"
    loop=$(losetup --find --show "$image") || bench_fail "losetup over $image"
    case "$loop" in /dev/loop*) ;; *) bench_fail "not a loop device: $loop" ;; esac
    echo "$loop"
}

# Attaches COUNT loop devices of SIZE each into bench_loops, detached when the bench ends.
bench_attach_loops() {
    local i loop
    for ((i = 1; i <= $1; i++)); do
        loop=$(bench_attach_loop "$2")
        bench_loops+=("$loop")
    done
}

# Runs "$@" in the work folder with its output kept aside and prints the wall-clock seconds;
# a failed run ends the bench with its output, so no ratio is ever printed over a failure.
bench_seconds() {
    local start end
    start=$(date +%s.%N)
    if ! (cd "$bench_work" && "$@" >"$bench_work/stdout" 2>"$bench_work/stderr"); then
        echo "bench failed: $*" >&2
        tail -n 20 "$bench_work/stderr" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

# min, median and max of the numbers given
bench_spread() { printf "%s\n" "$@" | sort -g | sed -n "1p;$((($# + 1) / 2))p;\$p" | xargs; }

# One table row: a label, then min, median and max of the numbers given, with a printf format.
bench_row() {
    local label=$1 format=$2
    shift 2
    local min median max
    read -r min median max <<<"$(bench_spread "$@")"
    printf "%-34s $format $format $format\n" "$label" "$min" "$median" "$max"
}

bench_header() { printf '%-34s %10s %10s %10s\n' "${1:-}" "min" "median" "max"; }

bench_ratio() { echo "$1 / $2" | bc -l; }

# Exports a home of the bench's own for the window, offscreen: no splash, no licence question,
# no running copy to find. Its single-instance socket is "$bench_work/home/run/Calvora".
bench_window_home() {
    local home=$bench_work/home
    mkdir -p "$home/home" "$home/config/dorvante/Calvora" "$home/state" "$home/run"
    chmod 700 "$home/run"
    printf '[LastChoice]\nSplash=0\nLicense=0\n' >"$home/config/dorvante/Calvora/config.ini"
    export HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state \
        XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen
}
