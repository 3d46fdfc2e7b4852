#!/bin/sh
# Sets up, builds and runs every test: the portable code natively under AddressSanitizer
# and UBSan, with the check of the CI workflow; the task queue under ThreadSanitizer; the
# Linux edition in the real engine on private X displays (the page suite also under Wayland)
# and its Debian package, and its feature tests once more against the program built under
# AddressSanitizer and UBSan; the Linux edition once more in a Debian 13 system of its own
# (scripts/debian13.sh); then Mirvane.exe and its Windows-side tests under Wine. Ends with
# CTest's summary of the Wine run.
set -u
cd "$(dirname "$0")/.."
scripts/setup.sh test || exit 1
jobs=$(nproc)
status=0

# The workflow validator the native tests run, as tests/workflow/package-lock.json pins it.
npm ci --prefix tests/workflow --cache "$(pwd)/build/npm-cache" --no-audit --no-fund --loglevel=error || status=1

# Wine sessions are stopped by CTest's cleanup fixtures; this covers an interrupted run.
trap 'for session in build/windows/wine-sessions/*/; do [ -d "$session" ] && sh tests/wine/session.sh stop "$session"; done 2>/dev/null' EXIT INT TERM

# build PRESET [TARGET]: configures and builds, showing the log only when it fails.
build() {
    mkdir -p build
    log=build/$1.log
    cmake --preset "$1" >"$log" 2>&1 && cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"} >>"$log" 2>&1 && return 0
    cat "$log"
    echo "building $1 failed" >&2
    status=1
    return 1
}

build native && { ctest --preset native -j "$jobs" || status=1; }
build tsan unit_tests && { ctest --preset tsan -R TaskQueue || status=1; }
echo "== The Linux edition on this machine: $(. /etc/os-release && echo "$PRETTY_NAME") $(pkg-config --modversion gtk4 webkitgtk-6.0 libadwaita-1 | tr '\n' ' ')=="
build linux && { ctest --preset linux -j "$jobs" || status=1; }
build linux-asan && { ctest --preset linux-asan -j "$jobs" || status=1; }
scripts/debian13.sh -j "$jobs" || status=1
build windows && { ctest --preset windows || status=1; }
exit $status
