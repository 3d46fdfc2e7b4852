#!/bin/sh
# Sets up, builds and starts Mirvane:
#   scripts/run.sh            the Linux edition (GTK 4 and WebKitGTK)
#   scripts/run.sh windows    Mirvane.exe under Wine
# On your display when DISPLAY is set; otherwise on a virtual one, of which it saves a
# screenshot and says where.
set -eu
cd "$(dirname "$0")/.."
edition=${1:-linux}
case $edition in
linux | windows) ;;
*) echo "usage: scripts/run.sh [linux|windows]" >&2; exit 2 ;;
esac
scripts/setup.sh
root=$(pwd)/build/run
mkdir -p "$root"
shot=$root/screenshot-$edition.png

own_display=""
if [ -z "${DISPLAY:-}" ]; then
    rm -f "$root/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$root/display" </dev/null >"$root/xvfb.log" 2>&1 &
    own_display=$!
    until [ -s "$root/display" ]; do sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$root/display")"
fi

run_linux() {
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j "$(nproc)" --target mirvane >/dev/null
    trap '[ -n "$own_display" ] && kill $own_display' EXIT
    echo "Starting mirvane on display $DISPLAY"
    build/linux/bin/mirvane </dev/null 2>"$root/mirvane.log" &
    program=$!
    if [ -z "$own_display" ]; then
        wait $program || true
    else
        # Give the page time to load (or the program's error page to show, offline), then
        # close the window as a window manager's close button would.
        until xdotool search --onlyvisible --name '^Mirvane$' >/dev/null 2>&1; do sleep 0.2; done
        sleep 5
        import -display "$DISPLAY" -window root "$shot"
        echo "Screenshot: $shot"
        window=$(xdotool search --onlyvisible --name '^Mirvane$' | head -n 1)
        /usr/bin/python3 -c "import sys; sys.path.insert(0, 'tests/linux'); from x11 import close_window; close_window('$DISPLAY', $window)"
        wait $program || true
    fi
    echo "mirvane exited. Its log:"
    sed 's/^/  /' "$root/mirvane.log"
}

run_windows() {
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc)" --target Mirvane watcher >/dev/null
    mkdir -p "$root/home"
    export WINEPREFIX="$root/prefix" HOME="$root/home" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver
    bin=$(pwd)/build/windows/bin
    trap '$wineserver -k 2>/dev/null; [ -n "$own_display" ] && kill $own_display' EXIT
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

run_$edition
