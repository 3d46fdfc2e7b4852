#!/bin/sh
# A private Wine session for the tests: a prefix copied from a template and an Xvfb display
# of its own. Touches no prefix or display it did not create.
#   session.sh start DIR WIDTHxHEIGHT RECORDER_EXE
#   session.sh stop DIR
set -eu
command=$1
dir=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

stop() {
    [ -f "$dir/env" ] || return 0
    (. "$dir/env" && $wineserver -k) 2>/dev/null || true
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
    rm -f "$dir/env"
}

case $command in
stop)
    stop
    ;;
start)
    size=$3
    recorder=$4
    stop
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export HOME="$dir/home"
    mkdir -p "$HOME"

    # Creating a prefix takes seconds; each session starts from a copy of one made once.
    template=$(dirname "$dir")/wine-template
    if [ ! -f "$template/.ready" ]; then
        rm -rf "$template"
        WINEPREFIX=$template $wine wineboot -i >"$dir/wineboot.log" 2>&1
        WINEPREFIX=$template $wine reg import "$here/harness.reg" >>"$dir/wineboot.log" 2>&1
        cp /usr/share/wine/fonts/*.ttf "$template/drive_c/windows/Fonts/"
        WINEPREFIX=$template $wineserver -w
        touch "$template/.ready"
    fi
    rm -rf "$dir/prefix"
    cp -a "$template" "$dir/prefix"
    mkdir -p "$dir/prefix/drive_c/harness"
    cp "$recorder" "$dir/prefix/drive_c/harness/recorder.exe"

    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    tries=0
    until [ -s "$dir/display" ]; do
        tries=$((tries + 1))
        [ $tries -lt 500 ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
        sleep 0.02
    done

    cat >"$dir/env" <<ENV
export WINEPREFIX='$dir/prefix' HOME='$dir/home' DISPLAY=':$(head -n 1 "$dir/display")'
export WINEDEBUG='${WINEDEBUG}' WINEDLLOVERRIDES='${WINEDLLOVERRIDES}'
ENV
    . "$dir/env"
    $wineserver -p </dev/null >/dev/null 2>&1
    $wine cmd /c exit </dev/null >/dev/null 2>&1
    echo "Wine session in $dir on display $DISPLAY ($size)"
    ;;
*)
    echo "usage: session.sh start DIR WIDTHxHEIGHT RECORDER_EXE | stop DIR" >&2
    exit 2
    ;;
esac
