# Sourced before every script the lab runs in a guest.

# The block device of the lab disk with serial $1 (each lab disk has its id as its serial), once
# udev has named it; waits up to 30 s.
disk() {
    for _ in $(seq 300); do
        for link in /dev/disk/by-id/*; do
            case "$link" in
            *[-_]"$1" | *[-_]"$1"-0:0) readlink -f "$link"; return 0 ;;
            esac
        done
        sleep 0.1
    done
    echo "lab: no disk $1" >&2
    return 1
}

# Waits up to 30 s until the device $1 has gone.
gone() {
    for _ in $(seq 300); do
        [ -e "/sys/class/block/${1#/dev/}" ] || return 0
        sleep 0.1
    done
    echo "lab: $1 is still there" >&2
    return 1
}
