// The numbered texts of the time-stamp reports and field rows, with German defaults.
#include "core/timestamp/time_stamp_texts.h"

#include "core/base/language_texts.h"
#include "core/timestamp/time_stamp_token.h"

namespace qem::timestamp {
namespace {

// Texts 5112 to 5117 must stay consecutive and in the order of the PKIStatus values 0 to 5,
// because StatusName computes the number from the status. The %1 in 5144, 5145, 5146 and 5486
// marks a place for a value that the user of the text has to fill in.
constexpr CqemDefaultText kDefaults[] = {
    {831, "Version"},
    {4607, "Seriennummer"},
    {4956, "Status"},
    {4977, "Erweiterung"},
    {4978, "Kritische Erweiterung"},
    {4985, "unbekannt"},
    {5088, "Vertrauensliste (Archiv)"},
    {5089, "Stammzertifikat des Systems"},
    {5090, "Vertrauensstufe 3"},
    {5091, "Vertrauensstufe 4"},
    {5092, "Vertrauensstufe 5"},
    {5093, "Vertrauensliste"},
    {5094, "keine"},
    {5107, "Vertrauensbasis"},
    {5112, "gewährt"},
    {5113, "gewährt mit Änderungen"},
    {5114, "abgelehnt"},
    {5115, "in Bearbeitung"},
    {5116, "Sperrwarnung"},
    {5117, "Sperrmitteilung"},
    {5118, "Algorithmus nicht unterstützt"},
    {5119, "fehlerhafte Anfrage"},
    {5120, "fehlerhaftes Datenformat"},
    {5121, "Zeitquelle nicht verfügbar"},
    {5122, "Richtlinie nicht akzeptiert"},
    {5123, "Erweiterung nicht akzeptiert"},
    {5124, "Zusatzinformation nicht verfügbar"},
    {5125, "Systemfehler"},
    {5126, "Richtlinie"},
    {5128, "Zeitpunkt"},
    {5129, "Genauigkeit (Sekunden)"},
    {5130, "Genauigkeit (Millisekunden)"},
    {5131, "Genauigkeit (Mikrosekunden)"},
    {5132, "Reihenfolge"},
    {5133, "Nonce"},
    {5134, "Zeitstempeldienst"},
    {5135, "Der Zeitstempel ist nicht verwendbar."},
    {5136, "Zeitstempel vom"},
    {5137, "Zeitstempeldienst:"},
    {5138, "Der Zeitstempeldienst hat keinen Zeitstempel ausgestellt:"},
    {5139, "Der Zeitstempel wurde nicht geprüft."},
    {5140, "Der Zeitstempel ist nicht lesbar oder nicht gewährt."},
    {5141, "Der Hashwert des Zeitstempels passt nicht zu den Daten."},
    {5142, "Die Signatur des Zeitstempels ist ungültig."},
    {5143, "Das Zertifikat des Zeitstempeldienstes wurde nicht gefunden."},
    {5144, "Das Zertifikat des Zeitstempeldienstes war zum Zeitpunkt %1 ungültig."},
    {5145, "Das Zertifikat des Zeitstempeldienstes war zum Zeitpunkt %1 gültig."},
    {5146,
     "Das Zertifikat des Zeitstempeldienstes konnte für den Zeitpunkt %1 nicht vollständig geprüft "
     "werden."},
    {5147,
     "Das Zertifikat des Zeitstempeldienstes führt zu keinem vertrauenswürdigen Stammzertifikat."},
    {5149,
     "Der Zertifikatsverweis des Zeitstempels passt nicht zum Zertifikat des Zeitstempeldienstes."},
    {5150, "Das Zertifikat des Zeitstempeldienstes ist nicht für Zeitstempel bestimmt."},
    {5151, "Der Zeitstempel wurde nicht vollständig geprüft."},
    {5164, "Der Hashwert der Daten konnte nicht berechnet werden."},
    {5292, "ja"},
    {5293, "nein"},
    {5450, "Der eingesetzte Hashalgorithmus wird nicht als sicher eingestuft."},
    {5451, "Der eingesetzte Signaturalgorithmus wird nicht als sicher eingestuft."},
    {5455, "Hashalgorithmus"},
    {5486, "Die Algorithmen gelten nur bis %1 als sicher."},
    {5507, "Der Zeitstempel gehört nicht zu dieser Signatur; seine Zeit ist nicht belegt."},
    {5508, "Der Zeitstempel ist nicht gültig; seine Zeit ist nicht belegt."},
};

}  // namespace

// Only the number goes into the lookup, so a %1 in the default comes back unreplaced.
CqemString Text(DWORD number) { return CqemTextOrDefault(number, kDefaults); }

CqemString StatusName(LONG number) {
  // The range is tested before the cast, so a negative status never becomes a huge text number.
  // Status 2 gives 5114, "abgelehnt"; 6, or the -1 that a bare token carries, gives 4985,
  // "unbekannt".
  return Text(number >= 0 && number <= 5 ? 5112 + static_cast<DWORD>(number) : 4985);
}

CqemString UnprovenLine(const CqemTimeStampToken& token) {
  // An imprint that could not be computed counts like one that differs: in both cases nothing ties
  // the token to the data. Together the two bits are 0x104.
  constexpr DWORD kOtherData =
      CqemTimeStampToken::kImprintMismatch | CqemTimeStampToken::kImprintNotComputed;
  // Other data takes precedence over other findings: bits 0xD (verified, mismatch, bad signature)
  // give 5507, while 0x9 gives 5508. A proven token, bits 0x1, would also get 5508, so IsProven
  // has to be asked before this line is used.
  return Text((token.m_dwStatusBits & kOtherData) ? 5507 : 5508);
}

}  // namespace qem::timestamp
