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

# A system bus and polkitd in the guest, as a desktop has them, once per guest: the Calvora
# actions for the disk service beside clvra-format, and rules that let the user calvoratest
# (made by the polkit tests of scripts/test) start the service and format removable drives,
# nothing more. The host's root is read-only here: the actions and rules folders become copies
# on the guest's tmpfs.
polkit_up() {
    [ -e /run/lab-polkit-up ] && return 0
    id calvoratest >/dev/null 2>&1 || { echo "lab: no user calvoratest on the host" >&2; return 1; }
    for folder in /usr/share/polkit-1/actions /etc/polkit-1/rules.d; do
        mkdir -p "/tmp/polkit$folder"
        cp -a "$folder/." "/tmp/polkit$folder/"
        mount --bind "/tmp/polkit$folder" "$folder"
    done
    service=$(dirname "$clvra_format")/clvra-disk-service
    sed "s|@CALVORA_PRODUCT_PATH@|$(dirname "$service")|g" "$policy_template" \
        >/usr/share/polkit-1/actions/org.calvora.Calvora.policy
    cat >/etc/polkit-1/rules.d/49-calvora-lab.rules <<RULES
polkit.addRule(function(action, subject) {
    if (subject.user == "calvoratest" && (action.id == "org.calvora.Calvora.format" ||
        (action.id == "org.freedesktop.policykit.exec" && action.lookup("program") == "$service"))) {
        return polkit.Result.YES;
    }
    return polkit.Result.NOT_HANDLED;
});
RULES
    mkdir -p /run/dbus
    dbus-daemon --system --fork || return 1
    /usr/lib/polkit-1/polkitd --no-debug >/tmp/polkitd.log 2>&1 &
    for _ in $(seq 300); do
        if dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
            /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; then
            touch /run/lab-polkit-up
            return 0
        fi
        sleep 0.1
    done
    echo "lab: polkitd did not answer: $(cat /tmp/polkitd.log)" >&2
    return 1
}

# Runs a command as the user calvoratest, as a desktop session would start it.
as_test_user() {
    setpriv --reuid=calvoratest --regid=calvoratest --init-groups \
        env HOME=/tmp PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"
}

# udisksd in the guest, on the system bus of polkit_up, as a desktop runs it; udisks_down
# stops it again (Calvora asks udisks whenever /run/udisks2 is there).
udisks_up() {
    polkit_up || return 1
    /usr/libexec/udisks2/udisksd --no-debug >/tmp/udisksd.log 2>&1 &
    echo $! >/tmp/udisksd.pid
    for _ in $(seq 300); do
        if [ -d /run/udisks2 ] && udisksctl status >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    echo "lab: udisksd did not start: $(cat /tmp/udisksd.log)" >&2
    return 1
}

udisks_down() {
    kill "$(cat /tmp/udisksd.pid)" 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$(cat /tmp/udisksd.pid)" 2>/dev/null || break
        sleep 0.1
    done
    rm -rf /run/udisks2 /tmp/udisksd.pid
}

# The USB device (its sysfs folder) that the block device $1 sits on.
usb_device_of() {
    path=$(readlink -f "/sys/class/block/${1#/dev/}")
    while [ "$path" != / ]; do
        [ -e "$path/idVendor" ] && { echo "$path"; return 0; }
        path=$(dirname "$path")
    done
    return 1
}
