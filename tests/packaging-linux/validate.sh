#!/bin/sh
# validate.sh DEB: the desktop entry and the AppStream metadata as the package installs them,
# checked by desktop-file-validate and by appstreamcli (which also finds the entry that the
# metadata launches), without network. Any message from desktop-file-validate fails.
set -u
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$1" "$root" || exit 1
status=0
for entry in "$root"/usr/share/applications/*.desktop; do
    messages=$(desktop-file-validate "$entry" 2>&1) && [ -z "$messages" ] || { echo "$messages"; status=1; }
done
appstreamcli validate-tree --no-net "$root" || status=1
exit $status
