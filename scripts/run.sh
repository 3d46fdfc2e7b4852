#!/bin/sh
# Sets up, builds and starts Mirvane:
#   scripts/run.sh            the demo: the Linux edition on the demo web application (demo/),
#                             served on 127.0.0.1, in a build of its own with developer tools
#   scripts/run.sh app        the Linux edition on the web application's real address
#   scripts/run.sh windows    Mirvane.exe under Wine
# On your display when DISPLAY or WAYLAND_DISPLAY is set, until you close the window. Otherwise
# on a virtual desktop of its own (display, window manager, session bus), of which it saves a
# screenshot and says where; the demo then runs its tour first.
set -eu
cd "$(dirname "$0")/.."
what=${1:-demo}
case $what in
demo | app | windows) ;;
*) echo "usage: scripts/run.sh [demo|app|windows]" >&2; exit 2 ;;
esac
# What building and showing it takes; a virtual desktop too where there is no display.
needs=linux
[ "$what" = windows ] && needs=windows
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && needs="$needs desktop"
# shellcheck disable=SC2086
scripts/setup.sh $needs
root=$(pwd)/build/run
mkdir -p "$root"
shot=$root/screenshot-$what.png
cleanup=""
trap 'eval "$cleanup"' EXIT
trap 'exit 130' INT TERM

# $1: what is built; the rest: the build command. Its output only when it fails.
build() {
    echo "Building $1"
    shift
    "$@" >"$root/build.log" 2>&1 || { cat "$root/build.log"; exit 1; }
}

# Polls until the shell condition $2 holds, for at most $3 seconds.
wait_until() {
    deadline=$(($(date +%s) + $3))
    until eval "$2"; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "Timed out waiting for $1" >&2; exit 1; }
        sleep 0.1
    done
}

own_display=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A desktop as a user's session has it: a display, a window manager that frames windows
    # with their title and icon, and a session bus (which starts the accessibility bus when a
    # program asks for it) at $XDG_RUNTIME_DIR/bus, in a runtime folder of its own.
    own_display=yes
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/mirvane-run-XXXXXX)
    export XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    cleanup="rm -rf '$XDG_RUNTIME_DIR'; $cleanup"
    rm -f "$root/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$root/display" </dev/null >"$root/xvfb.log" 2>&1 &
    cleanup="kill $!; $cleanup"
    wait_until "the virtual display" '[ -s "$root/display" ]' 30
    export DISPLAY=":$(head -n 1 "$root/display")"
    dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" </dev/null >"$root/dbus.log" 2>&1 &
    cleanup="kill $!; $cleanup"
    openbox --sm-disable </dev/null >"$root/openbox.log" 2>&1 &
    cleanup="kill $!; $cleanup"
    wait_until "the session bus" '[ -S "$XDG_RUNTIME_DIR/bus" ]' 30
    wait_until "the window manager" 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 30
fi

# Closes the Mirvane window as the window manager's close button would.
close_window() {
    window=$(xdotool search --onlyvisible --name '^Mirvane$' | head -n 1)
    /usr/bin/python3 -c "import sys; sys.path.insert(0, 'tests/linux'); from x11 import close_window; close_window('$DISPLAY', $window)"
}

# Saves the window, with any frame the window manager draws around it, once it shows a page
# below its header bar and holds still: on a busy machine the screen can lag behind the page by
# seconds, and the header bar alone has colours enough to pass for a page.
screenshot() {
    window=$(xdotool search --onlyvisible --name '^Mirvane$' | head -n 1)
    rm -f "$root/previous.png"
    deadline=$(($(date +%s) + 120))
    while :; do
        import -display "$DISPLAY" -window "$window" "$root/page.png"
        if [ "$(convert "$root/page.png" -crop +0+60 +repage -format %k info:)" -gt 50 ] && [ -f "$root/previous.png" ] &&
            compare -metric AE "$root/page.png" "$root/previous.png" null: 2>/dev/null; then
            break
        fi
        [ "$(date +%s)" -lt "$deadline" ] || { echo "Timed out waiting for the page on screen" >&2; exit 1; }
        mv "$root/page.png" "$root/previous.png"
        sleep 0.5
    done
    rm -f "$root/page.png" "$root/previous.png"
    import -display "$DISPLAY" -frame -window "$window" "$shot"
    echo "Screenshot: $shot"
}

# Starts $1 (the mirvane program); on a virtual display, calls $2 once its window shows, takes
# the screenshot and closes the window. Prints the program's log at the end.
run_mirvane() {
    echo "Starting Mirvane on display ${DISPLAY:-$WAYLAND_DISPLAY}"
    "$1" </dev/null 2>"$root/mirvane.log" &
    program=$!
    if [ -n "$own_display" ]; then
        wait_until "the Mirvane window" 'xdotool search --onlyvisible --name "^Mirvane\$" >/dev/null 2>&1' 60
        $2
        screenshot
        close_window
    fi
    status=0
    wait $program || status=$?
    echo "Mirvane exited with status $status. Its log ($root/mirvane.log):"
    if [ -s "$root/mirvane.log" ]; then sed 's/^/  /' "$root/mirvane.log"; else echo "  (empty)"; fi
    return $status
}

run_demo() {
    # The server takes the demo's port, or a free one when that is taken; the build follows it.
    rm -f "$root/tour.json" "$root/server.out"
    tour=""
    [ -n "$own_display" ] && tour="--tour --report $root/tour.json"
    # shellcheck disable=SC2086
    /usr/bin/python3 demo/serve.py --port 47810 $tour >"$root/server.out" 2>"$root/demo-server.log" &
    cleanup="kill $!; $cleanup"
    wait_until "the demo server" '[ -s "$root/server.out" ]' 30
    address=$(head -n 1 "$root/server.out")
    echo "Demo server: $address (demo/serve.py; its log: $root/demo-server.log)"
    build "Mirvane for the demo (build/demo)" sh -c \
        "cmake --preset demo -DMIRVANE_APP_ADDRESS=$address && cmake --build --preset demo -j $(nproc) --target mirvane"
    run_mirvane build/demo/bin/mirvane demo_tour
}

# The page tours itself and reports to the server, which writes the report: the screenshot
# follows it.
demo_tour() {
    wait_until "the tour" '[ -s "$root/tour.json" ]' 120
    /usr/bin/python3 - "$root/tour.json" <<'END'
import json, sys
tour = json.load(open(sys.argv[1]))
if "error" in tour:
    sys.exit(f"The tour stopped: {tour['error']}")
print(f"Tour: echo of \"{tour['echo']}\", reply {json.dumps(tour['reply'])} in {tour['roundTripMs']:.1f} ms, "
      f"{tour['burst']['count']:,} requests at {tour['burst']['rate']:,.0f} a second")
END
}

run_app() {
    build "Mirvane (build/linux)" sh -c "cmake --preset linux && cmake --build --preset linux -j $(nproc) --target mirvane"
    # Online the page shows, offline the program's own error page.
    run_mirvane build/linux/bin/mirvane true
}

run_windows() {
    build "Mirvane.exe (build/windows)" sh -c \
        "cmake --preset windows && cmake --build --preset windows -j $(nproc) --target Mirvane watcher"
    mkdir -p "$root/home"
    export WINEPREFIX="$root/prefix" HOME="$root/home" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver
    bin=$(pwd)/build/windows/bin
    cleanup="$wineserver -k 2>/dev/null; $cleanup"
    if [ ! -d "$WINEPREFIX" ]; then
        echo "Creating the Wine prefix in $WINEPREFIX"
        $wine wineboot -i >"$root/wineboot.log" 2>&1
        $wine reg import tests/wine/harness.reg >>"$root/wineboot.log" 2>&1
        cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    echo "Starting Mirvane.exe on display $DISPLAY"
    $wine "$bin/Mirvane.exe" </dev/null >"$root/mirvane.log" 2>&1 &
    program=$!
    # Without the WebView2 Runtime (as under Wine) the notice shows; otherwise the window.
    $wine "$bin/watcher.exe" window webview Mirvane </dev/null >"$root/window.txt" 2>&1 || true
    sleep 1
    import -display "$DISPLAY" -window root "$shot"
    echo "Screenshot: $shot"
    if [ -n "$own_display" ]; then
        # Nobody can answer a virtual display: press OK on the notice and let the program end.
        $wine "$bin/watcher.exe" box Mirvane dismiss </dev/null >"$root/box.txt" 2>&1 || true
        sed 's/^/  /' "$root/box.txt"
    fi
    wait $program || true
    echo "Mirvane exited. Its log:"
    tr -d '\r' <"$root/mirvane.log" | sed 's/^/  /'
}

run_$what
