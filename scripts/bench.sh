#!/bin/sh
# Builds what the benchmarks need (in build/bench and build/bench-windows) and prints the table
# of figures: Mirvane.exe's size, start-up, bridge cost and throughput, idle CPU and memory,
# each beside its reference from the same run. Takes a few minutes.
# The Linux edition's table (built in build/bench-linux) comes first, before Wine starts.
#   scripts/bench.sh [RUNS]      RUNS pairs per figure (default 7; idle: 3 runs of 10 s)
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh test
runs=${1:-7}
native=build/bench
windows=build/bench-windows
session=$windows/wine-sessions/bench
mkdir -p build

# build DIR TARGET...: configures with the preset named by the folder's role and builds quietly.
build() {
    preset=$1 dir=$2
    shift 2
    log=$dir.log
    { cmake --preset "$preset" -B "$dir" && cmake --build "$dir" -j "$(nproc)" --target "$@"; } >"$log" 2>&1 ||
        { cat "$log"; echo "bench.sh: building in $dir failed" >&2; exit 1; }
}
build bench $native bridge_bench
build windows $windows Mirvane bare_window plain_window webview2_double recorder
build linux build/bench-linux pagedriver bare_webkit
/usr/bin/python3 bench/linux/measure_linux.py --bin build/bench-linux/bin --runs "$runs"

trap 'sh tests/wine/session.sh stop "$session"' EXIT
trap 'exit 1' INT TERM
sh tests/wine/session.sh start "$session" 1920x1080 "$windows/bin/recorder.exe" >/dev/null
. "$session/env"
rm -rf "$session/work"
/usr/bin/python3 bench/measure.py --bin "$windows/bin" --bridge-bench "$native/bench/bridge_bench" \
    --work "$session/work" --runs "$runs"
