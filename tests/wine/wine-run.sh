#!/bin/sh
# Runs a Windows executable under Wine for CTest, inside the test session named by
# MIRVANE_SESSION (its own prefix and display). Wine's background processes inherit the
# output handles of whoever starts them, so output goes through files, never pipes.
if [ -z "${MIRVANE_SESSION:-}" ] || [ ! -f "$MIRVANE_SESSION/env" ]; then
    echo "wine-run.sh: no Wine session (run the tests through ctest)" >&2
    exit 2
fi
. "$MIRVANE_SESSION/env"
out=$(mktemp) err=$(mktemp)
/usr/lib/wine/wine64 "$@" >"$out" 2>"$err" </dev/null
status=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
rm -f "$out" "$err"
exit $status
