#!/bin/sh
# Code signing, checked with a throw-away certificate authority made here for each run:
#   signing.sh sign DIR EXE MSI     signed, timestamped copies of EXE and MSI in DIR, made by
#                                   packaging/sign.sh as the build makes them
#   signing.sh verify DIR           osslsigncode accepts both with the test CA as trust anchor
#   signing.sh run DIR WATCHER      the signed Mirvane.exe runs under Wine (MIRVANE_SESSION)
#   signing.sh unsigned FILE...     the files carry no signature
#   signing.sh signed FILE...       the files carry a signature
set -eu
here=$(dirname "$(realpath "$0")")
sign=$here/../../packaging/sign.sh
python=/usr/bin/python3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run LOG COMMAND...: runs the command with its output in LOG, shown only if it fails.
run() {
    log=$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}

make_certificates() {
    mkdir -p "$1"
    cd "$1"
    run openssl.log openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mirvane Test CA" \
        -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout ca.key -out ca.pem
    for role in signing:codeSigning timestamps:critical,timeStamping; do
        name=${role%%:*}
        printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
            "${role#*:}" >"$name.ext"
        run openssl.log openssl req -newkey rsa:2048 -nodes -subj "/CN=Tavri Test $name" \
            -keyout "$name.key" -out "$name.csr"
        run openssl.log openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile "$name.ext" -out "$name.pem"
    done
    run openssl.log openssl pkcs12 -export -inkey signing.key -in signing.pem -certfile ca.pem \
        -passout env:MIRVANE_SIGN_PASSWORD -out signing.p12
    echo 01 >tsaserial
    cat >tsa.cnf <<'CONFIG'
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = tsaserial
crypto_device = builtin
signer_cert = timestamps.pem
certs = ca.pem
signer_key = timestamps.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.0.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
    cd - >/dev/null
}

command=${1:-}
case $command in
sign)
    dir=$(realpath -m "$2") exe=$3 msi=$4
    rm -rf "$dir"
    mkdir -p "$dir"
    # Spaces, quotes and dollars: the password must pass through untouched and unseen.
    MIRVANE_SIGN_PASSWORD="test pass 'word' \"\$HOME\" $(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    export MIRVANE_SIGN_PASSWORD
    make_certificates "$dir/ca"

    "$python" "$here/timestamps.py" "$dir/ca" </dev/null >"$dir/timestamps.log" 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null' EXIT
    tries=0
    until [ -s "$dir/ca/port" ]; do
        tries=$((tries + 1))
        [ $tries -lt 200 ] || { cat "$dir/timestamps.log" >&2; fail "the timestamp server did not start"; }
        sleep 0.05
    done
    url=http://127.0.0.1:$(cat "$dir/ca/port")/

    run "$dir/sign-exe.log" sh "$sign" -t "$url" "$dir/ca/signing.p12" "$exe" "$dir/Mirvane.exe"
    run "$dir/sign-msi.log" sh "$sign" -t "$url" "$dir/ca/signing.p12" "$msi" "$dir/Mirvane.msi"
    [ -x "$dir/Mirvane.exe" ] || fail "the signed Mirvane.exe lost its execute permission"

    if MIRVANE_SIGN_PASSWORD="wrong $MIRVANE_SIGN_PASSWORD" sh "$sign" "$dir/ca/signing.p12" "$exe" "$dir/wrong.exe" \
        >"$dir/sign-wrong.log" 2>&1; then
        fail "signing with a wrong password succeeded"
    fi
    [ ! -e "$dir/wrong.exe" ] || fail "signing with a wrong password left $dir/wrong.exe"
    ls "$dir" | grep -q '\.signing' && fail "sign.sh left files behind: $(ls "$dir")"
    for log in "$dir"/*.log; do
        if grep -qF "$MIRVANE_SIGN_PASSWORD" "$log"; then fail "the password shows in $log"; fi
    done
    echo "signed $dir/Mirvane.exe and $dir/Mirvane.msi, timestamped by $url"
    ;;
verify)
    dir=$2
    for file in Mirvane.exe Mirvane.msi; do
        log=$dir/verify-$file.log
        run "$log" osslsigncode verify -CAfile "$dir/ca/ca.pem" -TSA-CAfile "$dir/ca/ca.pem" -in "$dir/$file"
        grep -qF "CN=Tavri Test signing" "$log" || { cat "$log"; fail "$file: not signed by the test certificate"; }
        grep -q "Timestamp Server Signature verification: ok" "$log" || { cat "$log"; fail "$file: no valid timestamp"; }
        # Without the test CA as trust anchor the same signature is refused.
        if osslsigncode verify -CAfile /etc/ssl/certs/ca-certificates.crt -in "$dir/$file" >"$log.untrusted" 2>&1; then
            fail "$file: accepted without the test CA"
        fi
        echo "$file: signature and timestamp verified"
    done
    ;;
run)
    dir=$(realpath "$2") watcher=$3
    [ -n "${MIRVANE_SESSION:-}" ] && [ -f "$MIRVANE_SESSION/env" ] || fail "no Wine session (run the tests through ctest)"
    . "$MIRVANE_SESSION/env"
    wine=/usr/lib/wine/wine64
    case_dir=$dir/run
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    # The profile folder is the session user's: Wine sets LOCALAPPDATA itself, whatever the
    # Linux environment says.
    MIRVANE_RECORDER_LOG="Z:$(printf '%s' "$case_dir/opens.txt" | tr / '\\')" \
        $wine "$dir/Mirvane.exe" </dev/null >"$case_dir/program.out" 2>"$case_dir/program.err" &
    program=$!
    if ! $wine "$watcher" box Mirvane dismiss </dev/null >"$case_dir/box.txt" 2>&1; then
        kill $program 2>/dev/null
        fail "the signed Mirvane.exe shows no notice"
    fi
    status=0
    wait $program || status=$?
    tr -d '\r' <"$case_dir/box.txt"
    grep -q "^text=Mirvane needs Microsoft Edge WebView2" "$case_dir/box.txt" || fail "not the missing-runtime notice"
    [ $status -eq 0 ] || fail "the signed Mirvane.exe exited with status $status"
    echo "the signed Mirvane.exe showed its notice and exited with status 0"
    ;;
unsigned | signed)
    shift
    for file in "$@"; do
        signature=$(mktemp -u)
        if osslsigncode extract-signature -in "$file" -out "$signature" >/dev/null 2>&1; then
            rm -f "$signature"
            [ "$command" = signed ] || fail "$file is signed"
        else
            rm -f "$signature"
            [ "$command" = unsigned ] || fail "$file is not signed"
        fi
        echo "$file: $command"
    done
    ;;
*)
    echo "usage: signing.sh sign DIR EXE MSI | verify DIR | run DIR WATCHER | unsigned FILE... | signed FILE..." >&2
    exit 2
    ;;
esac
