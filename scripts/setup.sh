#!/bin/sh
# Installs what Mirvane needs for the named purposes, on Debian 12 or 13, as root:
#   scripts/setup.sh linux          build the Linux edition and show it (scripts/run.sh)
#   scripts/setup.sh desktop        a virtual desktop to show it on where there is no display
#   scripts/setup.sh windows        build Mirvane.exe and run it under Wine (scripts/run.sh windows)
#   scripts/setup.sh linux-test     the Linux edition's tests (also what the Debian 13 run installs)
#   scripts/setup.sh test           every test and benchmark (scripts/test.sh)
# Idempotent: when everything is there already it changes nothing and asks no package server.
set -eu

# What each purpose takes; a purpose brings the ones it builds on (below).
linux="cmake make g++ pkg-config python3 googletest nlohmann-json3-dev
  libgtk-4-dev libwebkitgtk-6.0-dev libadwaita-1-dev gettext"
desktop="xvfb openbox dbus-daemon x11-utils xdotool imagemagick"
windows="cmake make python3 imagemagick wine64 fonts-wine
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  icoutils python3-pefile wixl msitools osslsigncode openssl"
linux_test="at-spi2-core python3-gi gir1.2-atspi-2.0 xclip weston pulseaudio gstreamer1.0-pulseaudio strace hunspell-en-us
  dpkg-dev file lintian desktop-file-utils appstream locales"
# The portable code under the sanitizers (with the clang runtime, below), its benchmarks, the
# workflow check (npm, below), the code format's check and the Debian 13 run of the Linux tests.
test="clang libbenchmark-dev nodejs clang-format debootstrap"

# The packages for the purposes in $needs, one a line.
packages() {
    for need in $needs; do
        case $need in
        linux) echo $linux ;;
        desktop) echo $desktop ;;
        windows) echo $windows ;;
        linux-test) echo $linux $desktop $linux_test ;;
        test) echo $linux $desktop $windows $linux_test $test "$(clang_runtime)" ;;
        esac
    done | tr ' ' '\n' | sed '/^$/d' | sort -u
}

# The sanitizers' runtime of Debian's clang, named for its version (14 on Debian 12, 19 on 13):
# the installed one's, else the one the package lists would install.
clang_runtime() {
    version=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p')
    [ -n "$version" ] || version=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9]*\)$/\1/p')
    echo "libclang-rt-${version:-UNKNOWN}-dev"
}

missing() {
    # shellcheck disable=SC2046
    installed=" $(dpkg-query -W -f='${Package} ${Status}\n' $(packages) 2>/dev/null | sed -n 's/ install ok installed$//p' | tr '\n' ' ')"
    for package in $(packages); do
        case $installed in *" $package "*) ;; *) echo "$package" ;; esac
    done
    # npm, for the workflow validator: Debian's package, unless the Node.js installed brings its own.
    case " $needs " in *" test "*) command -v npm >/dev/null 2>&1 || echo npm ;; esac
}

needs="$*"
for need in ${needs:-none}; do
    case $need in
    linux | desktop | windows | linux-test | test) ;;
    *) echo "usage: scripts/setup.sh linux|desktop|windows|linux-test|test..." >&2; exit 2 ;;
    esac
done
[ -z "$(missing)" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (apt-get install" $(missing)")" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# Named again now that the package lists know the version of clang they would install.
install=$(missing)
echo "Installing:" $install
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $install
