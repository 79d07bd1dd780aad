// The German a text meant to be English may still hold: umlauts and ß, and the words the
// suite's German texts use most (whole words, as they are written; a file name's extension such
// as ".der" is no word).
#pragma once

#include <string>
#include <string_view>

namespace qem::testing {

// The first German letter or word in text, or "" when it has none.
inline std::string GermanWordIn(std::string_view text) {
  static constexpr std::string_view kLetters[] = {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x84",
                                                  "\xC3\x96", "\xC3\x9C", "\xC3\x9F"};
  for (const std::string_view letter : kLetters)
    if (text.find(letter) != std::string_view::npos) return std::string(letter);
  static constexpr std::string_view kWords[] = {
      "und", "oder", "der", "die", "das", "den", "dem", "nicht", "ist", "sind", "wird", "wurde",
      "wurden", "werden", "kann", "kein", "keine", "bitte", "Bitte", "Sie", "mit", "von", "zum",
      "zur", "auf", "ein", "eine", "einen", "Ja", "Nein", "Datei", "Dateien", "Abbrechen", "Hilfe",
      "Bericht", "Karte", "Kartenleser", "Zertifikat", "Zertifikate", "Signatur", "Unterschrift",
      "Dokument", "Fehler", "Eingabe", "Zeitstempel", "Sperrliste", "Ordner", "Fenster", "Beenden",
      "Einblenden", "Ausblenden", "Anzeigen", "Weiter", "Fertig", "Daten", "anzeigen", "drucken",
      "speichern", "Speichern", "Erforderliche", "Signaturanforderung"};
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
  };
  for (const std::string_view word : kWords)
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      if ((at == 0 || (!letter(text[at - 1]) && text[at - 1] != '.')) &&
          (end == text.size() || !letter(text[end])))
        return std::string(word);
    }
  return {};
}

}  // namespace qem::testing
