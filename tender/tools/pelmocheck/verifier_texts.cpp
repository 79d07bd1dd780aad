#include "tender/tools/pelmocheck/verifier_texts.h"

#include <QSettings>

namespace pelmocheck {

namespace {

Language g_language = Language::English;

struct TextRow {
  int index;
  const char* german;
  const char* english;
  const char* french;
};

constexpr TextRow kTexts[] = {
    {0, "OK", "OK", "OK"},
    {1, "Prüfung erfolgreich", "Verification succesful", "Succès l´hors de la vérification"},
    {2, "Datei verändert", "Signature error", "Fichier modifié"},
    {3, "Datei verändert, nicht von pelmoware signiert!", "not signed by pelmoware", "Fichier modifié, pas signé par pelmoware"},
    {4, "Datei nicht gefunden", "File not found", "Fichier n´a pas été trouvé"},
    {5, "Signatur nicht gefunden", "Signature not found", "Signature not found"},
    {6, "nicht kritischer Fehler, bitte sehen Sie im Handbuch nach!", "Problems", "Problèmes"},
    {7, "Kritischer Fehler, bitte sehen Sie im Handbuch nach!", "Critical Error, please consult the manual!",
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

void setLanguage(const QString& code) {
  if (code == QLatin1String("de")) g_language = Language::German;
  else if (code == QLatin1String("fr")) g_language = Language::French;
  else if (code == QLatin1String("en")) g_language = Language::English;
}

Language currentLanguage() { return g_language; }

QString readLanguage() {
  QSettings settings(QSettings::SystemScope, QStringLiteral("pelmoware"), QStringLiteral("ten-mark"));
  return settings.value(QStringLiteral("language")).toString();
}

}  // namespace pelmocheck
