#!/bin/sh
# Builds the Linux edition in a Debian 13 (trixie) system of its own and runs its tests there,
# as root: scripts/debian13.sh [CTEST ARGUMENTS...] (for example -R 'linux\.keys').
#
# The system is a minimal debootstrap root kept for later runs outside the clone, in
# $MIRVANE_DEBIAN13_ROOT (default /var/cache/mirvane-tests/trixie); the first run makes it (a few
# minutes), each run installs what `scripts/setup.sh linux-test` names there that it lacks.
# In it the clone is /src, read-only, with its build folder build/debian13 at /src/build, so
# the presets build and test there as on the machine. Everything runs in mount and process
# namespaces of its own: whatever it mounts and starts goes when the run ends, however it ends.
# Remove the system with `rm -rf --one-file-system /var/cache/mirvane-tests/trixie`.
set -eu
cd "$(dirname "$0")/.."
root=${MIRVANE_DEBIAN13_ROOT:-/var/cache/mirvane-tests/trixie}

# Inside the namespaces (below): the mounts, then the command in the root, which is
# entered with chroot. The root is a mount point of its own first, or WebKit's sandkit
# (bubblewrap) cannot start there ("Failed to make / slave").
if [ "${1:-}" = --inside ]; then
    root=$2
    shift 2
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmp "$root/tmp" # each run's own, left empty
    if [ "${1:-}" = --source ]; then
        mkdir -p "$root/src" build/debian13
        mount --bind . "$root/src"
        mount -o remount,bind,ro "$root/src"
        mount --bind build/debian13 "$root/src/build"
        shift
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
fi

# Runs a command in mount and process namespaces of its own: its mounts and processes end
# with it. unshare passes no signal on, so an interrupted run ends it, and them, at once.
namespaced() {
    unshare --mount --propagation private --pid --fork --kill-child "$@" &
    namespaces=$!
    wait $namespaces
}
# in_root ROOT [--source] COMMAND...: runs COMMAND in ROOT, with the clone given --source.
in_root() { namespaced sh scripts/debian13.sh --inside "$@"; }
namespaces=""
trap '[ -z "$namespaces" ] || kill -KILL $namespaces 2>/dev/null; exit 130' INT TERM

# The mirror the machine's apt sources name for its own release's suite `$1` (bookworm,
# bookworm-security), in either format; Debian's own when they name none.
mirror() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v suite="$1" '
        /^deb / { sub(/\[[^]]*\] /, ""); if ($3 == suite) { print $2; exit } }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uris; exit } }'
}

# Makes the root in a folder of its own beside where it goes, and puts it there only when it is
# complete: an interrupted run leaves nothing that a later one would take for a root.
make_root() {
    . /etc/os-release
    debian=$(mirror "$VERSION_CODENAME")
    security=$(mirror "$VERSION_CODENAME-security")
    debian=${debian:-http://deb.debian.org/debian}
    security=${security:-http://deb.debian.org/debian-security}
    rm -rf --one-file-system "$root".new-*
    new=$(mktemp -d "$root.new-XXXXXX")
    chmod 755 "$new"
    echo "Making the Debian 13 system in $root (debootstrap from $debian)"
    started=$(date +%s)
    namespaced debootstrap --variant=minbase trixie "$new" "$debian" >"$new.log" 2>&1 ||
        { tail -n 20 "$new.log"; echo "debian13.sh: debootstrap failed (its log: $new.log)" >&2; exit 1; }
    cat >"$new/etc/apt/sources.list.d/debian.sources" <<END
Types: deb
URIs: $debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
END
    rm -f "$new/etc/apt/sources.list"
    # Packages start no services in the root.
    printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
    chmod 755 "$new/usr/sbin/policy-rc.d"
    set_up "$new"
    mv -T "$new" "$root"
    rm -f "$new.log"
    echo "Made in $(($(date +%s) - started)) s"
}

# What the Linux tests need, installed in the root `$1` as on the machine (after finishing what
# an interrupted run may have left half-installed).
set_up() {
    in_root "$1" --source sh -c 'dpkg --configure -a && /src/scripts/setup.sh linux-test'
}

mkdir -p "$(dirname "$root")"
# One run at a time makes the root or installs in it; runs side by side share it.
exec 9>"$root.lock"
flock 9
[ -d "$root" ] || make_root
set_up "$root"
flock -u 9

jobs=$(nproc)
echo "== The Linux edition on Debian 13: $(in_root "$root" sh -c '. /etc/os-release; echo "$PRETTY_NAME"; pkg-config --modversion gtk4 webkitgtk-6.0 libadwaita-1' | tr '\n' ' ')=="
mkdir -p build/debian13
log=build/debian13/build.log
in_root "$root" --source sh -c "cd /src && cmake --preset linux && cmake --build --preset linux -j $jobs" >"$log" 2>&1 ||
    { cat "$log"; echo "debian13.sh: building the Linux edition on Debian 13 failed" >&2; exit 1; }
grep 'warning:' "$log" || true
in_root "$root" --source sh -c 'cd /src && exec ctest --preset linux "$@"' sh -j "$jobs" "$@"
