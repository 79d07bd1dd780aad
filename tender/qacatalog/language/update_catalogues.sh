#!/bin/sh
# Refreshes rulecheck's catalogue from its sources with Qt's lupdate: new texts come in
# unfinished, texts no source shows any more go, the translations made stay. The tool's texts go
# through qaTr (context, text), which lupdate reads as QCoreApplication::translate.
set -eu
cd "$(dirname "$0")/../../.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
language=tender/qacatalog/language
list=$(mktemp)
trap 'rm -f "$list"' EXIT

find tender/qacatalog -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort >"$list"
for code in de; do
  "$lupdate" -silent -I . -no-obsolete -locations none -tr-function-alias translate+=qaTr \
    -target-language "$code" "@$list" -ts "$language/rulecheck_$code.ts"
done
