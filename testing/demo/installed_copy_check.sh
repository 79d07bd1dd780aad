#!/usr/bin/env bash
# An installation made by scripts/install runs where it lies: no file names the build, every
# program and library loads its own folder's libraries only, the signature appearance template
# is there, and the main job (the demo's signing road through connector, job server, kernel
# host and kernel) runs with the servers of the installation, started from its own registry,
# with nothing of the build's stage.
#   installed_copy_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d "${QEM_TEST_TMP:-/tmp}/installed-copy.XXXXXX")
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  # Servers of the installation still running (a failed run) end with it.
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null || true)
    case "$exe" in "$work"/*) kill -9 "${proc#/proc/}" 2>/dev/null || true ;; esac
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

QEM_BUILD_DIR=$build "$source_dir/scripts/install" "$work/inst" >/dev/null
inst=$work/inst
stage=$(realpath "$build/stage")

# Nothing in the installation names the build's stage: not a setting, not a run path.
if grep -rlI --exclude-dir=Data "$stage" "$inst" >/dev/null; then
  fail "settings naming the stage: $(grep -rlI --exclude-dir=Data "$stage" "$inst" | head -5)"
fi
while IFS= read -r -d '' file; do
  if head -c 4 "$file" | grep -q $'\x7fELF'; then
    runpath=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    case "$runpath" in ""|'$ORIGIN'|'$ORIGIN/..') ;; *) fail "$file has the run path $runpath" ;; esac
  fi
done < <(find "$inst" -type f -print0)
[ "$(sed -n 's/^Name=//p' "$inst/qem0pfx.ini")" = "Data/erika.p12" ] || fail "qem0pfx.ini names its token absolutely"
# The installation's signed data files came along with their signatures, still good for the
# data key its settings name.
for file in qemAlgCat.ini qemOID.ini; do
  [ -s "$inst/Data/$file" ] && [ -s "$inst/Data/$file.sig" ] || fail "the installation has no signed Data/$file"
  openssl dgst -sha256 -verify "$inst/Data/qemStageDataKey.pem" -signature "$inst/Data/$file.sig" \
    "$inst/Data/$file" >/dev/null || fail "Data/$file.sig does not verify in the installation"
done
grep -rqF 'Data/qemStageDataKey.pem' "$inst/registry" || fail "the installation's settings name no data key"
# The signature appearance template came along, as the tree has it: visible signatures made
# from the installation show their signer and signing time.
cmp -s "$source_dir/pdf/pdfsealer/qemSignature.cfg" "$inst/qemSignature.cfg" ||
  fail "the installation has not the signature appearance template qemSignature.cfg"
# The installation verifier accepts the installation as it was laid out.
env -u DISPLAY "$inst/pelmocheck" -s "$inst" || fail "pelmocheck refused the installation (exit $?)"

# The main job from the installation; every process of the run (they inherit its library
# path) is noted with its program file.
mkdir -p "$work/runtime" "$work/config" "$work/data"
chmod 0700 "$work/runtime"
seen=$work/servers.txt
: >"$seen"
(
  while :; do
    for environ in $(grep -lzx "LD_LIBRARY_PATH=$inst" /proc/[0-9]*/environ 2>/dev/null); do
      readlink "${environ%/environ}/exe" 2>/dev/null >>"$seen" || true
    done
    sleep 0.1
  done
) &
watcher=$!
if ! env -u QEM_ROOT -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LD_LIBRARY_PATH="$inst" \
    "$build/testing/qemdemo" "$inst" "$build/testing/pki" >"$work/demo.log" 2>&1; then
  tail -n 40 "$work/demo.log" >&2
  fail "the main job failed from the installation"
fi
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
watcher=
grep -q "CMS Verification successful" "$work/demo.log" || fail "openssl did not verify the signature"
servers=$(grep -v "/qemdemo$" "$seen" | sort -u || true)
echo "$servers" | grep -q "^$inst/qemSEMx$" || fail "the installation's kernel host never ran (seen: $servers)"
if echo "$servers" | grep -q "^$stage/"; then
  fail "programs of the build's stage served the installation: $(echo "$servers" | grep "^$stage/")"
fi
echo "the installation ran from $inst: $(echo "$servers" | tr '\n' ' ')"
