#!/bin/sh
# Refreshes tenmark's catalogues from the sources with Qt's lupdate: new texts come in unfinished,
# texts no source shows any more go, the translations made stay. One catalogue per module:
# guiutil (the shared widgets and the language table), certdlg (the recipients and their
# certificates), content (the package model) and tenmark (everything else the program shows).
set -eu
cd "$(dirname "$0")/../../../../.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
language=tender/signer/exe/tenmark/language
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

sources() {
  find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -not -path '*/tests/*' | LC_ALL=C sort
}
sources tender/signer/gui_util >"$lists/guiutil"
sources tender/signer/lib/certdlg tender/signer/ui/recipient_certificates.cpp >"$lists/certdlg"
sources tender/signer/model >"$lists/content"
sources tender/signer tender/libs | grep -v -e '^tender/signer/gui_util/' \
  -e '^tender/signer/lib/certdlg/' -e '^tender/signer/ui/recipient_certificates.cpp$' \
  -e '^tender/signer/model/' >"$lists/tenmark"

for module in tenmark certdlg guiutil content; do
  for code in de; do
    "$lupdate" -silent -I . -no-obsolete -locations none \
      -target-language "$code" "@$lists/$module" -ts "$language/${module}_$code.ts"
  done
done
