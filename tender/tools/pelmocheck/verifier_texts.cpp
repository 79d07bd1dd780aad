/*
 * Finds the verifier's texts by index in the current language and works out which language that
 * should be. readLanguage collects the stored choice and the system locale, and languageFor
 * reduces them to one of three codes. That code takes effect only when it is handed to
 * setLanguage; until then verifierText answers in English.
 */
#include "tender/tools/pelmocheck/verifier_texts.h"

#include <QLocale>
#include <QSettings>

#include "platform/os/registry.h"

namespace pelmocheck {

namespace {

// Shared by the whole process and without a lock, so set it and read texts on the same thread.
Language g_language = Language::English;

struct TextRow {
  // Matched by value, not by position, so gaps such as 8, 9 and 11 are allowed. With a duplicate
  // the first row would win.
  int index;
  const char* german;
  const char* english;
  const char* french;
};

constexpr TextRow kTexts[] = {
    {0, "OK", "OK", "OK"},
    {1, "Prüfung erfolgreich", "Verification successful", "Succès l´hors de la vérification"},
    {2, "Datei verändert", "File changed", "Fichier modifié"},
    {3, "Datei verändert, nicht von pelmoware signiert!", "File changed, not signed by pelmoware!",
     "Fichier modifié, pas signé par pelmoware!"},
    {4, "Datei nicht gefunden", "File not found", "Fichier n´a pas été trouvé"},
    {5, "Signatur nicht gefunden", "Signature not found", "Signature not found"},
    {6, "nicht kritischer Fehler, bitte sehen Sie im Handbuch nach!",
     "Non-critical error, please consult the manual!",
     "Erreur non critique, veuillez consulter le manuel svp!"},
    {7, "Kritischer Fehler, bitte sehen Sie im Handbuch nach!",
     "Critical Error, please consult the manual!",
     "Erreur crutiale, veuillez consulter le manuel svp!"},
    {10, "pelmocheck", "pelmocheck", "pelmocheck"},
    {12, "Dateiname", "Filename", "Nom du fichier"},
    {13, "Prüfung", "Verify", "Verification"},
    {14, "Version", "Version", "Version"},
    {15, "Prüfen", "Verify", "Vérifier"},
    {16, "Schliessen", "Close", "Fermer"},
    {17, "Verzeichnis", "Directory", "Répertoire"},
    {18, "Verzeichnis", "Directory", "Rpertoire"},
    {19, "Details", "Details", "Détails"},
    {20, "Ergebnis", "Result", "Résultat"},
};

// The value "language" of the signing application's key under root; "" when there is none.
QString storedLanguage(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, "Software\\pelmoware\\ten-mark", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char value[64] = {};
  // One byte less than the buffer, which starts zeroed, so the text ends in a zero even if the
  // stored value has none. A value longer than 63 bytes makes the query fail and counts as no
  // choice.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG status = RegQueryValueExA(key, "language", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? QString::fromUtf8(value).trimmed() : QString();
}

}  // namespace

QString verifierText(int index) {
  for (const TextRow& row : kTexts) {
    if (row.index != index) continue;
    switch (g_language) {
      case Language::German: return QString::fromUtf8(row.german);
      case Language::French: return QString::fromUtf8(row.french);
      case Language::English: return QString::fromUtf8(row.english);
    }
  }
  return {};
}

// The comparison is exact: "DE" or "de_CH" would change nothing, so such values go through
// languageFor first.
void setLanguage(const QString& code) {
  if (code == QLatin1String("de")) g_language = Language::German;
  else if (code == QLatin1String("fr")) g_language = Language::French;
  else if (code == QLatin1String("en")) g_language = Language::English;
}

Language currentLanguage() { return g_language; }

QString languageFor(const QString& stored, const QString& systemLocale) {
  // The stored choice stands first and wins if it is known. An empty one matches nothing, and the
  // locale gets its turn.
  for (const QString& code : {stored.section('_', 0, 0).toLower(), systemLocale.section('_', 0, 0).toLower()})
    if (code == QLatin1String("de") || code == QLatin1String("fr") || code == QLatin1String("en")) return code;
  return QStringLiteral("en");
}

QString readLanguage() {
  // The signing application keeps its choice in the suite's registry, the user's before the
  // machine's; an older installation may have left it in the machine's settings file.
  QString stored = storedLanguage(HKEY_CURRENT_USER);
  // Only an empty value leads on to the next place. An unknown code such as "xx" under the user's
  // key ends the search, and the locale then decides.
  if (stored.isEmpty()) stored = storedLanguage(HKEY_LOCAL_MACHINE);
  if (stored.isEmpty()) {
    QSettings settings(QSettings::SystemScope, QStringLiteral("pelmoware"), QStringLiteral("ten-mark"));
    stored = settings.value(QStringLiteral("language")).toString();
  }
  return languageFor(stored, QLocale::system().name());
}

}  // namespace pelmocheck
