#!/bin/sh
# Sets up, builds Mirvane.exe and starts it under Wine: on your display when DISPLAY is set,
# otherwise on a virtual one. Saves a screenshot of what it shows and says where.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target Mirvane watcher >/dev/null

root=$(pwd)/build/run
mkdir -p "$root/home"
export WINEPREFIX="$root/prefix" HOME="$root/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
bin=$(pwd)/build/windows/bin
shot=$root/screenshot.png

own_display=""
if [ -z "${DISPLAY:-}" ]; then
    rm -f "$root/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$root/display" </dev/null >"$root/xvfb.log" 2>&1 &
    own_display=$!
    until [ -s "$root/display" ]; do sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$root/display")"
fi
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
