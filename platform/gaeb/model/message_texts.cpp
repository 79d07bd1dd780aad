// The library's message texts and their German forms: %1, %2 stand for the quoted parts.
#include "platform/gaeb/model/message_texts.h"

#include <cstddef>
#include <vector>

namespace platform::gaeb {
namespace {

// Turns an English message back into its table pattern and writes the German form with the same
// quoted parts. GermanMessageText tries the whole text first, then what follows each ": ", and
// hands each candidate to GermanForm. That walks kTexts from the top, lets Matches cut the quoted
// parts out of the text, and fills them into the German side of the first entry that fits. The
// parts are views into the caller's text, so they hold only while it lives. Text that fits no
// entry comes back as it was.
struct MessageText {
  // Matches numbers the parts by their place here, whatever digit follows the '%', so placeholders
  // must run %1, %2 from left to right.
  std::string_view english;
  // Placeholders here are looked up by their digit, so a German sentence may use them in another
  // order or repeat one.
  std::string_view german;
};

// Entries are found by their English wording, byte for byte apart from the placeholders: a message
// reworded where it is written, but not here, stays English. Where two patterns could fit one
// text, the earlier entry wins.
constexpr MessageText kTexts[] = {
    // Reading the file, and its kind.
    {"the file is no GAEB file", "die Datei ist keine GAEB-Datei"},
    {"the file is %1, which is not enabled for reading",
     "die Datei ist %1, das zum Lesen nicht freigegeben ist"},
    {"file '%1' is larger than the size limit", "die Datei '%1' ist größer als die erlaubte Größe"},
    {"file '%1' is larger than the limit of %2", "die Datei '%1' ist größer als die Grenze von %2"},
    {"file '%1' cannot be read: %2", "die Datei '%1' kann nicht gelesen werden: %2"},
    {"file '%1' cannot be written: %2", "die Datei '%1' kann nicht geschrieben werden: %2"},
    {"input is larger than the size limit", "die Eingabe ist größer als die erlaubte Größe"},
    {"no file name given", "kein Dateiname angegeben"},
    {"no format is enabled for writing (enableGaeb90 or enableGaeb2000)",
     "kein Format ist zum Schreiben freigegeben (enableGaeb90 oder enableGaeb2000)"},
    {"conversion to DA XML %1 is not offered (only 3.1)",
     "die Umwandlung in DA XML %1 wird nicht angeboten (nur 3.1)"},
    {"unknown option '%1' ignored", "unbekannte Option '%1' übergangen"},
    {"reading was cancelled", "das Lesen wurde abgebrochen"},
    {"encoding '%1' is not supported", "die Kodierung '%1' wird nicht unterstützt"},
    {"the file has bytes that encoding '%1' leaves undefined",
     "die Datei enthält Bytes, die die Kodierung '%1' nicht festlegt"},
    {"the file has bytes outside its character set; read as ISO-8859-1",
     "die Datei enthält Bytes außerhalb ihres Zeichensatzes; gelesen als ISO-8859-1"},
    {"an element name is no XML name (the option anyObject admits such names)",
     "ein Elementname ist kein XML-Name (die Option anyObject lässt solche Namen zu)"},
    // The XML syntax.
    {"'&' without a reference", "'&' ohne Verweis"},
    {"empty character reference", "leerer Zeichenverweis"},
    {"bad character reference", "fehlerhafter Zeichenverweis"},
    {"character reference out of range", "Zeichenverweis außerhalb des Wertebereichs"},
    {"character reference to an illegal character", "Zeichenverweis auf ein unzulässiges Zeichen"},
    {"undefined entity '&%1;' (only the predefined ones are read)",
     "undefinierte Entität '&%1;' (nur die vordefinierten werden gelesen)"},
    {"text outside the root element", "Text außerhalb des Wurzelelements"},
    {"'<' not followed by a name", "auf '<' folgt kein Name"},
    {"a second root element", "ein zweites Wurzelelement"},
    {"start tag of '%1' not closed", "Start-Tag von '%1' nicht geschlossen"},
    {"'/' not followed by '>'", "auf '/' folgt kein '>'"},
    {"attributes need a blank before them", "vor Attributen muss ein Leerzeichen stehen"},
    {"bad attribute name", "fehlerhafter Attributname"},
    {"attribute '%1' without '='", "Attribut '%1' ohne '='"},
    {"attribute value not quoted", "Attributwert nicht in Anführungszeichen"},
    {"attribute value not closed", "Attributwert nicht geschlossen"},
    {"'<' in an attribute value", "'<' in einem Attributwert"},
    {"attribute '%1' given twice", "Attribut '%1' doppelt angegeben"},
    {"end tag not closed", "End-Tag nicht geschlossen"},
    {"end tag '</%1>' without an open element", "End-Tag '</%1>' ohne offenes Element"},
    {"end tag '</%1>' does not close '%2'", "End-Tag '</%1>' schließt nicht '%2'"},
    {"processing instruction not closed", "Verarbeitungsanweisung nicht geschlossen"},
    {"comment not closed", "Kommentar nicht geschlossen"},
    {"CDATA section outside the root element", "CDATA-Abschnitt außerhalb des Wurzelelements"},
    {"CDATA section not closed", "CDATA-Abschnitt nicht geschlossen"},
    {"document type declarations are refused", "Dokumenttyp-Deklarationen werden abgelehnt"},
    {"a NUL byte, which XML does not allow", "ein NUL-Byte, das XML nicht erlaubt"},
    {"end of file inside '%1'", "Dateiende innerhalb von '%1'"},
    {"end of text inside '%1'", "Textende innerhalb von '%1'"},
    {"no root element", "kein Wurzelelement"},
    {"byte %1 is no UTF-8 (a file in another encoding names it in its XML declaration)",
     "Byte %1 ist kein UTF-8 (eine Datei in einer anderen Kodierung nennt diese in ihrer XML-Deklaration)"},
    {"byte %1 is no UTF-8", "Byte %1 ist kein UTF-8"},
    {"'%1' is nested deeper than %2 levels", "'%1' ist tiefer als %2 Ebenen verschachtelt"},
    {"namespace '%1' is no GAEB DA XML namespace of the exchange phases read (80 to 89, versions 3.0 to 3.3)",
     "der Namensraum '%1' ist kein GAEB-DA-XML-Namensraum der gelesenen Austauschphasen (80 bis 89, Versionen 3.0 "
     "bis 3.3)"},
    // The DA XML check.
    {"'%1' has no RNoPart", "'%1' hat kein RNoPart"},
    {"'%1' in '%2' is not part of the schema; kept as it is",
     "'%1' in '%2' gehört nicht zum Schema; unverändert übernommen"},
    {"unknown namespace '%1'", "unbekannter Namensraum '%1'"},
    // GAEB 90.
    {"the file does not begin with record 00", "die Datei beginnt nicht mit Satz 00"},
    {"a second record 00", "ein zweiter Satz 00"},
    {"record %1 is not read", "Satz %1 wird nicht gelesen"},
    {"unknown record type '%1'", "unbekannte Satzart '%1'"},
    {"the file has no record 00", "die Datei hat keinen Satz 00"},
    {"record 99 is missing", "Satz 99 fehlt"},
    {"the model has no bill ([LV] with [LVInfo]) to write as GAEB 90",
     "das Modell enthält kein LV ([LV] mit [LVInfo]), das als GAEB 90 geschrieben werden kann"},
    {"the breakdown '%1' does not fit the 9 columns of a GAEB 90 ordinal number",
     "die Gliederung '%1' passt nicht in die 9 Stellen einer GAEB-90-Ordnungszahl"},
};

// The quoted parts of text when it has the pattern's form, else false.
bool Matches(std::string_view pattern, std::string_view text,
             std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t at = 0;
  while (true) {
    // A '%' in an English pattern is taken as the start of a two-character placeholder; there is
    // no escape for a literal one.
    const std::size_t mark = pattern.find('%');
    const std::string_view literal = pattern.substr(0, mark);
    // at never passes the end of text, so substr cannot throw; a text that is too short gives a
    // shorter piece and fails the comparison.
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    // The pattern is used up, so the text must be too. This keeps "byte %1 is no UTF-8" from
    // taking the longer message that goes on with a bracket.
    if (mark == std::string_view::npos) return at == text.size();
    pattern.remove_prefix(mark + 2);
    // The part runs to where the next literal piece stands (the last occurrence for the last part).
    const std::string_view next = pattern.substr(0, pattern.find('%'));
    // A part before another placeholder ends at the first match of the next literal, the last part
    // at the last one, so it may contain that literal itself: "unknown option 'a' ignored'
    // ignored" gives the part "a' ignored". With nothing after the last placeholder, the part
    // takes the rest of the text.
    const std::size_t end = pattern.find('%') == std::string_view::npos
                                ? (next.empty() ? text.size() : text.rfind(next))
                                : text.find(next, at);
    // rfind searches from the start of text and can land before the part: for "unknown namespace
    // '" the part would begin at 19, but the last quote is at 18. Without the check, end - at
    // would wrap around.
    if (end == std::string_view::npos || end < at) return false;
    parts.push_back(text.substr(at, end - at));
    // Stops before the literal, not after it, since the next round compares and skips it.
    at = end;
  }
}

// The German form of a whole message of the table; false for a text it does not hold.
bool GermanForm(std::string_view text, std::string& out) {
  std::vector<std::string_view> parts;
  for (const MessageText& entry : kTexts) {
    if (!Matches(entry.english, text, parts)) continue;
    // Cleared only on a match, so out keeps its content when false is returned.
    out.clear();
    for (std::size_t i = 0; i < entry.german.size(); ++i) {
      // Copying byte by byte keeps the umlauts whole, as no byte of a multi-byte UTF-8 character
      // equals '%'.
      const char c = entry.german[i];
      if (c == '%' && i + 1 < entry.german.size() && entry.german[i + 1] >= '1' &&
          entry.german[i + 1] <= '9') {
        // "%2" becomes index 1; the increment also steps over the digit so that it is not copied.
        const std::size_t n = static_cast<std::size_t>(entry.german[++i] - '1');
        // A number without a matching part adds nothing.
        if (n < parts.size()) out.append(parts[n]);
      } else {
        out.push_back(c);
      }
    }
    return true;
  }
  return false;
}

}  // namespace

std::string GermanMessageText(std::string_view text) {
  std::string out;
  // The whole text goes first because some messages hold ": " themselves, such as "file '%1'
  // cannot be read: %2".
  if (GermanForm(text, out)) return out;
  // A reader of a named file puts the name before the message ("name: message").
  for (std::size_t at = text.find(": "); at != std::string_view::npos; at = text.find(": ", at + 1))
    if (GermanForm(text.substr(at + 2), out)) return std::string(text.substr(0, at + 2)) + out;
  // Reached when no split gave a known message. Each ": " was tried because a file name may hold
  // one too; "a.x83: no root element" splits at 5 and gives "a.x83: kein Wurzelelement".
  return std::string(text);
}

}  // namespace platform::gaeb
