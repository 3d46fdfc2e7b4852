#!/bin/sh
# Installs what building and testing Mirvane needs on Debian 12, as root. Idempotent: when
# everything is there already it changes nothing and asks no package server.
set -eu
packages="cmake make g++ clang libclang-rt-14-dev googletest libbenchmark-dev nlohmann-json3-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine64 fonts-wine xvfb imagemagick
  icoutils python3 python3-pefile nodejs
  wixl msitools osslsigncode openssl
  pkg-config libgtk-4-dev libwebkitgtk-6.0-dev libadwaita-1-dev at-spi2-core dbus-daemon x11-utils xdotool xclip weston openbox
  pulseaudio gstreamer1.0-pulseaudio
  python3-gi gir1.2-atspi-2.0 hunspell-en-us
  dpkg-dev file lintian desktop-file-utils appstream"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
# npm, for the workflow validator: Debian's package, unless the Node.js installed brings its own.
command -v npm >/dev/null 2>&1 || missing="$missing npm"
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (apt-get install$missing)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
