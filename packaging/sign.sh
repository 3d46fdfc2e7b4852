#!/bin/sh
# Signs a Windows executable or installer package with osslsigncode (Authenticode, SHA-256).
#   sign.sh [-t TIMESTAMP_URL] CERTIFICATE.p12 IN OUT     (IN may be OUT: signs in place)
# The certificate's password comes from MIRVANE_SIGN_PASSWORD and reaches osslsigncode through
# a pipe, so it never shows on a command line or in a log. With -t the signature gets an
# RFC 3161 timestamp, which keeps it valid after the certificate expires.
set -eu
timestamp=""
if [ "${1:-}" = "-t" ]; then
    timestamp=$2
    shift 2
fi
if [ $# -ne 3 ]; then
    echo "usage: sign.sh [-t TIMESTAMP_URL] CERTIFICATE.p12 IN OUT" >&2
    exit 2
fi
certificate=$1 in=$2 out=$3

signed=$out.signing log=$out.signing.log
trap 'rm -f "$signed" "$log"' EXIT
rm -f "$signed"
# A certificate without a password needs no -readpass: osslsigncode cannot read an empty one.
sign() {
    if [ -n "${MIRVANE_SIGN_PASSWORD-}" ]; then
        printf '%s' "$MIRVANE_SIGN_PASSWORD" | osslsigncode sign -readpass /dev/stdin "$@"
    else
        osslsigncode sign "$@"
    fi
}
if ! sign -pkcs12 "$certificate" -h sha256 -n Mirvane ${timestamp:+-ts "$timestamp"} -in "$in" -out "$signed" \
    >"$log" 2>&1; then
    cat "$log" >&2
    [ -n "${MIRVANE_SIGN_PASSWORD-}" ] || echo "sign.sh: MIRVANE_SIGN_PASSWORD is not set" >&2
    echo "sign.sh: signing $in failed" >&2
    exit 1
fi
# osslsigncode writes a new file; keep the original's permissions (an exe stays executable).
chmod "$(stat -c %a "$in")" "$signed"
mv -f "$signed" "$out"
