// The update check's string table.
#include "tools/update/update_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/update/update_ids.h"
#include "tools/update/update_worker.h"
#include "modules/support/download/download.h"

namespace {

// Holds the user texts in both languages and turns a failed attempt into a sentence. Each row
// pairs a German text with its English twin under the German id, and CqemUpdText searches the rows
// for it. CqemUpdFailureText chooses an id by the kind of failure, fetches the text the same way
// and fills in its "%s"; callers of CqemUpdText fill that mark themselves. CqemUpdUseEnglish reads
// the language from the environment.
struct Text {
  UINT id;
  const char* german;
  const char* english;  // null: German only
};

// "\r\n" as the dialogs show it; the English welcome and step 3 texts as they were meant.
constexpr Text kTexts[] = {
    {update::kTextAboutMenu, "Inf&o über Update Check...", "&About Update Check..."},
    {update::kTextSocketsFailed, "Fehler beim Initialisieren der Windows-Sockets.", nullptr},
    {update::kTextWelcome,
     "Willkommen zur %s-Produktaktualisierung!\r\n\r\nDiese Anwendung prüft, ob Aktualisierungen "
     "für "
     "%s-Komponenten zur Verfügung stehen.",
     "Welcome to %s product actualization!\r\n\r\nThis program checks if updates for %s components "
     "are available."},
    {update::kTextConnectionHint,
     "Der Rechner muss mit dem Internet verbunden sein, damit die Aktualisierung durchgeführt "
     "werden kann.",
     "Your computer must be connected to the internet so that the check can work properly."},
    {update::kTextStartButton, "Auf &Programmaktualisierung prüfen",
     "Check for product &actualizations"},
    {update::kTextCloseButton, "&Beenden", "&Cancel"},
    {update::kTextCaption, "%s - Update Check", "%s - Update Check"},
    {update::kTextProgressCaption, "Dateien laden...", "Load files..."},
    {update::kTextStepPrepare, "1. Vorbereiten des Downloads!", "1. Prepare download"},
    {update::kTextStepDownload, "2. Hole die Daten!", "2. Download data"},
    {update::kTextStepUpdate, "3. Update der Daten!", "3. Update data"},
    {update::kTextUnexpectedError, "Es ist ein unbekannter Fehler aufgetreten!",
     "There was an unexpected error."},
    {update::kTextDownloadFailed, "Während des Downloads ist ein Fehler aufgetreten!",
     "Error during download!"},
    {update::kTextPrepareFailed, "Während des Vorbereitens ist ein Fehler aufgetreten!",
     "Error during prepare download!"},
    {update::kTextCancelButton, "&Abbrechen", "&Cancel"},
    {update::kTextCloseAfterFailure, "&Schließen", "&Close"},
    {update::kTextHttpStatus, "Der Dienst antwortete mit dem HTTP-Status %s.",
     "The service answered with HTTP status %s."},
    {update::kTextNoConnection, "Keine Verbindung zum Dienst.", "No connection to the service."},
    {update::kTextFailureCode, "Fehler %s.", "Error %s."},
    {update::kTextPackageRefused, "Das Paket wurde nicht angenommen (Fehler %s).",
     "The package was not accepted (error %s)."},
    {update::kTextProgressFailedCaption, "Aktualisierung fehlgeschlagen", "Update failed"},
};

}  // namespace

// English is a column of the row, so an id with kEnglishOffset already added matches no row and
// gives an empty text.
std::string CqemUpdText(UINT germanId, bool english) {
  for (const auto& text : kTexts)
    if (text.id == germanId) return english && text.english ? text.english : text.german;
  return {};
}

std::string CqemUpdFailureText(const CqemUpdFailure& failure, bool english) {
  char code[16];
  // "0x", eight digits and the zero take 11 of the 16 bytes.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(failure.result));
  UINT id = update::kTextFailureCode;
  std::string value = code;
  // A refused package is tested first, because its result is a verification code and must not be
  // read as an HTTP status.
  if (failure.package) {
    id = update::kTextPackageRefused;
  } else if (failure.result == QEM_E_HTTP) {
    id = update::kTextNoConnection;
  } else if ((failure.result & 0xFFFF0000u) == QEM_E_HTTP) {
    // The low 16 bits carry the status: 0x0194 there is shown as 404.
    id = update::kTextHttpStatus;
    value = std::to_string(failure.result & 0xFFFFu);
  }
  std::string text = CqemUpdText(id, english);
  // The text for a missing connection has no "%s", so the value is simply not used there.
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return failure.address + ": " + text;
}

bool CqemUpdUseEnglish() {
  // An unset LANG means English. The third character must end the language part, so "de", "de_AT"
  // and "de.UTF-8" are German while "deu" is not; it is read only after "de" matched, so it lies
  // within the text.
  const char* lang = std::getenv("LANG");
  return !(lang && std::strncmp(lang, "de", 2) == 0 &&
           (lang[2] == '\0' || lang[2] == '_' || lang[2] == '.'));
}
