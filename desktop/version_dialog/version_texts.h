// The version dialog's string tables (German, the default; English, French, Italian) and its
// certification statements.
#pragma once

namespace qem::version_dialog {

inline constexpr char kProductName[] = "Varentek Quillbox";
inline constexpr char kCaptionFormat[] = "%s: Version";
// Serves both as the answer of FileVersionText for an unreadable record and as the version shown
// without an installation, and is the same in all languages.
inline constexpr char kInvalidVersion[] = "invalid version";

enum class Language { German, English, French, Italian };

// The tables below fill these fields by position, so a new or moved field must be matched in all
// four. The two path texts go through a format call with one argument and must keep exactly one
// %s.
struct StringTable {
  const char* installPath;      // 5001, with the product name
  const char* versionNumber;    // 5002
  const char* noInstallPath;    // 5003, with the product name
  const char* quit;             // 5005
  const char* catalogue;        // 5006
  const char* notFound;         // 5008
};

// The & in the quit text marks the letter that follows as the button's keyboard shortcut.
inline constexpr StringTable kGerman{
    "Der Installationspfad zu %s lautet:", "Die Versionsnummer der Basiskomponenten lautet:",
    "Kein Installationspfad zu %s gefunden!", "&Beenden",
    "Die Beschreibung der Katalogdatei lautet:", "nicht gefunden"};
inline constexpr StringTable kEnglish{
    "The installation path for %s is:", "The version number of the base components is:",
    "No installation path for %s found!", "&Quit", "Description of the catalog file:",
    "not found"};
inline constexpr StringTable kFrench{
    "The installation path for %s is:", "The version number of the base components is:",
    "No installation path for %s found!", "&Quitter", "Description of the catalog file:",
    "not found"};
// \xC3\xA8 is the UTF-8 form of è. A hex escape runs on over following hex digits, so the
// character after it must not be one; here it is a colon or a space.
inline constexpr StringTable kItalian{
    "Il percorso di installazione per %s \xC3\xA8:",
    "Il numero della versione de componente basis \xC3\xA8:",
    "Non \xC3\xA8 stato trovato un percorso di installazione per %s!", "&Uscire",
    "Description of the catalog file:", "not found"};

inline const StringTable& Table(Language language) {
  switch (language) {
    case Language::English: return kEnglish;
    case Language::French: return kFrench;
    case Language::Italian: return kItalian;
    // German leaves the switch for the final return, which also catches a value outside the
    // enumeration.
    case Language::German: break;
  }
  return kGerman;
}

// The certification statements the deployment's resources carry; each begins with a line break.
inline constexpr char kStatementAGerman[] =
    "\r\nDie Basiskomponenten der Version 2.5.0.3 sind mit Nachtrag Nr. 3 zur Bestätigung des "
    "Produkts \"Varentek Quillbox\" bestätigt.";
inline constexpr char kStatementAEnglish[] =
    "\r\nThe base components of version 2.5.0.3 are confirmed by supplement no. 3 to the "
    "confirmation of the product \"Varentek Quillbox\".";
inline constexpr char kStatementB[] =
    "\r\nDie Basiskomponenten der Version 2.5.1.4 der Edition sind mit Nachtrag Nr. 4 zur "
    "Bestätigung des Produkts \"Varentek Quillbox Edition\" bestätigt.";

}  // namespace qem::version_dialog
