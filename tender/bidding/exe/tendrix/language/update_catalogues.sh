#!/bin/sh
# Refreshes tendrix's English catalogue from the sources with Qt's lupdate: new texts come in
# unfinished, texts no source shows any more go, the translations made stay. tendrix's texts are
# German in the sources; the one catalogue is the English of everything under tender/bidding.
#
# Most files take their texts through a helper of their own that fixes the context
# (QString txt(const char* text) { return QCoreApplication::translate("TX_Menu", text); }, or a
# lambda of that shape in one function). lupdate knows no such helper, so it reads a scratch copy
# in which each call of one is written out as the QCoreApplication::translate it makes.
# OUT=<file> refreshes that copy of the catalogue instead (the catalogue test does).
set -eu
out=${OUT:+$(realpath -m "$OUT")}
cd "$(dirname "$0")/../../../../.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
catalogue=${out:-$PWD/tender/bidding/exe/tendrix/language/tendrix_en.ts}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

find tender/bidding -type f \( -name '*.cpp' -o -name '*.h' \) -not -path '*/tests/*' |
  LC_ALL=C sort >"$scratch/sources"
while read -r source; do
  mkdir -p "$scratch/$(dirname "$source")"
  # A helper defined at file scope holds to the file's end, one in a function to its end.
  perl -0777 -pe '
    my @helpers;
    while (/^([ \t]*)(?:QString|const auto) (\w+)\s*(?:=\s*\[\]\s*)?\(const char\* \w+(?:, const char\* \w+)?\)\s*\{\s*return QCoreApplication::translate\("([^"]+)"/mg) {
      my ($indent, $name, $context, $at) = ($1, $2, $3, pos);
      my $end = $indent eq "" ? -1 : index($_, "\n}", $at);
      push @helpers, [$name, $context, $at, $end];
    }
    for my $h (reverse @helpers) {
      my ($name, $context, $at, $end) = @$h;
      $end = length if $end < 0;
      my $part = substr($_, $at, $end - $at);
      $part =~ s/(?<![\w.>:])$name\((?=\s*")/QCoreApplication::translate("$context", /g;
      substr($_, $at, $end - $at) = $part;
    }
    # An array of texts a helper takes by index (txt(parts[k])): its texts marked with the
    # context of the helper.
    for my $h (@helpers) {
      my ($name, $context) = @$h;
      my %arrays = map { $_ => 1 } /(?<![\w.>:])$name\((\w+)\[/g;
      for my $array (keys %arrays) {
        s{(\b$array\[\]\s*=\s*\{)(.*?)(\};)}{
          my ($open, $texts, $close) = ($1, $2, $3);
          $texts =~ s/"(?:[^"\\]|\\.)*"/QT_TRANSLATE_NOOP("$context", $&)/g;
          $open . $texts . $close
        }se;
      }
    }' "$source" >"$scratch/$source"
done <"$scratch/sources"

# The address captions of bidder_forms.cpp (QT_TR_NOOP) are shown in both bidder forms, each
# under its form's context.
forms=$scratch/tender/bidding/forms
sed 's/QT_TR_NOOP(/QT_TRANSLATE_NOOP("TX_Einstellung_Bieter", /' "$forms/bidder_forms.cpp" \
  >"$forms/bidder_forms_settings.cpp"
sed -i 's/QT_TR_NOOP(/QT_TRANSLATE_NOOP("TX_Bieter", /' "$forms/bidder_forms.cpp"
echo tender/bidding/forms/bidder_forms_settings.cpp >>"$scratch/sources"

root=$PWD
(cd "$scratch" && "$lupdate" -silent -I . -I "$root" -no-obsolete -locations none \
  -source-language de -target-language en @sources -ts "$catalogue")
