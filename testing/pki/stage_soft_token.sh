#!/usr/bin/env bash
# Puts the build's soft token into the staged installation: erika.p12 into Data/ and a
# qem0pfx.ini naming it (relative to the installation) with the test PIN, so the staged kernel opens it without a prompt.
# Both files hold secrets of the test PKI only: readable by the owner alone.
set -euo pipefail
pki=$1
stage=$2
umask 077
mkdir -p "$stage/Data"
install -m 0600 "$pki/erika.p12" "$stage/Data/erika.p12"
pin=$(sed -n 's/^[[:space:]]*pin[[:space:]]*=[[:space:]]*//p' "$pki/test_pin.conf" | head -n 1)
[ -n "$pin" ] || { echo "no pin= line in $pki/test_pin.conf" >&2; exit 1; }
tmp="$stage/.qem0pfx.ini.tmp"
printf '[qem0pfx.dll]\nName=%s\nPIN=%s\n' "Data/erika.p12" "$pin" > "$tmp"
chmod 0600 "$tmp"
mv -f "$tmp" "$stage/qem0pfx.ini"
