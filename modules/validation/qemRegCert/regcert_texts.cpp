// The registration's texts from the suite's language modules, with deuSEMk's German built in.
#include "modules/validation/qemRegCert/regcert_texts.h"

#include <cstdlib>

#include "platform/suite/lang/language_module.h"

namespace {

using Id = CqemRegCertTextId;

// Where the language module beside the module lacks a text (a module copied alone).
struct BuiltInText {
  Id id;
  const char* german;
};
// CqemRegCertText searches this table by id, so the order of the rows is free. An id added to
// CqemRegCertTextId without a row here yields an empty string when the language module lacks it.
constexpr BuiltInText kBuiltIn[] = {
    {Id::kTransportNotice,
     "Die globale PIN dieser NetKey-Karte wurde noch nicht freigeschaltet!\r\n\r\n"
     "Starten Sie bitte den Varentek-Kartenassistenten und schalten Sie dort zuerst die globale "
     "PIN frei, da die Karte sonst nicht verwendet werden kann."},
    {Id::kWrongLength, "Der verwendete Schlüssel hat eine falsche Länge! "},
    {Id::kPrepareNotice,
     "Die NetKey-Karte muss einmalig für die Verwendung vorbereitet werden.\r\n\r\n"
     "Geben Sie bitte dafür im nächsten Schritt Ihre globale PIN ein!"},
    {Id::kExpiredAndExpiring,
     "Die Signaturkarte enthält bereits abgelaufene bzw. in Kürze ablaufende "
     "Signaturzertifikate."},
    {Id::kExpired, "Die Signaturkarte enthält bereits abgelaufene Signaturzertifikate."},
    {Id::kExpiring, "Die Signaturkarte enthält Signaturzertifikate, die in Kürze ablaufen."},
    {Id::kCheckValidity, "Prüfen Sie bitte die Zertifikatsgültigkeit!"},
    {Id::kWarnAgain,
     "Soll diese Warnung beim nächsten Einlegen der Karte erneut angezeigt werden?"},
};

}  // namespace

bool CqemEnvironmentIsGerman() noexcept {
  // The first variable that is set and not empty decides alone: with LC_ALL=en_US.UTF-8 and
  // LANG=de_DE.UTF-8 the answer is false. An empty variable counts as unset and the next one is
  // tried.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value)
      return value[0] == 'd' && value[1] == 'e';
  return false;
}

std::string CqemRegCertText(CqemRegCertTextId id) {
  // The address of this function tells LibraryFolderOf which loaded library to look beside. The
  // language module is built anew on each call, so a changed environment takes effect with the
  // next text.
  const platform::LanguageModule texts(
      platform::LibraryFolderOf(reinterpret_cast<const void*>(&CqemRegCertText)),
      CqemEnvironmentIsGerman() ? "deu" : "eng", "SEMk");
  std::string text = texts.Text(static_cast<UINT>(id));
  if (!text.empty()) return text;
  // Reached for an English environment too, which then gets the German text.
  for (const BuiltInText& entry : kBuiltIn)
    if (entry.id == id) return entry.german;
  return {};
}
