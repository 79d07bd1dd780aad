#!/usr/bin/env bash
# Signs an installation's files for pelmocheck with a maker key: the detached signature
# "<file>.pcheck" (DER PKCS#7, SHA-256) beside every file of the folder and of language/, made
# again only where it is missing or older than its file or the maker certificate (a test PKI made
# anew has a new maker key: the old signatures would be refused). The build runs it over the stage with the
# test PKI's maker key, so the verifier passes on the build's own installation and fails on a
# changed file.
#   sign_installation.sh CERT KEY FOLDER
set -euo pipefail
cert=$1
key=$2
folder=$3
signed=0
for file in "$folder"/* "$folder"/language/*; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  name=${file##*/}
  case "$name" in *.pcheck|.*) continue ;; esac
  check=$file.pcheck
  [ -f "$check" ] && [ ! "$file" -nt "$check" ] && [ ! "$cert" -nt "$check" ] && continue
  openssl cms -sign -binary -outform DER -md sha256 -signer "$cert" -inkey "$key" \
    -in "$file" -out "$check.tmp"
  mv -f "$check.tmp" "$check"
  signed=$((signed + 1))
done
[ "$signed" -eq 0 ] || echo "pelmocheck signatures: $signed files of $folder signed"
