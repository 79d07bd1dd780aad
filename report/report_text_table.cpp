// The built-in texts, used as they stand (trailing spaces and their absence included).
#include "report/report_text_table.h"

#include <iterator>

#include "core/base/result_codes.h"

namespace {

// Keeps the report's wording in two constant tables and finds a text by its id in the table
// currently selected. Select sets the index into kTables, and Get walks that table entry by entry
// until it meets id 0, so the end mark must stay last and 0 cannot serve as a text id. Callers
// pass an id without regard to the language, so an id has to mean the same in both tables.
constexpr CqemReportTextEntry kGerman[] = {
    {100, "Dokumentbeschreibung:"},
    {101, "Datei:"},
    {102, "Prüfumgebung:"},
    {103, "Datum/Uhrzeit: "},
    {104, "Geprüft durch: "},
    {105, "Zusammenfassung der Prüfergebnisse:"},
    {106, "Die Daten sind unverändert."},
    {107, "Die Daten, auf die sich die Signatur bezieht, wurden verändert!"},
    {108, "Signatur:"},
    {109, "Informationen zur Signatur"},
    {110, "Unterzeichner: "},
    {111, "Signaturzeit: "},
    {112, "Vertrauensbasis: "},
    {113, "Hashwert der signierten Daten "},
    {114, "Hashwertprüfung: "},
    {115, "#Zeitstempe#LINK#l vorhanden"},
    {116, "#Attributzerti#LINK#fikat vorhanden "},
    {117, "Informationen zum verwendeten Signatur-Zertifikat"},
    {118, "Herausgeber: "},
    {119, "Seriennummer: "},
    {120, "gültig "},
    {121, "#Online-Status Informationen (OCSP)#LINK# vorhanden"},
    {122, "Zu einem Zertifikat wurden signierte Attribute gefunden."},
    {123, "Online-Status Informationen (OCSP)"},
    {124, "Informationen zum gefundenen Attributzertifikat"},
    {125, "Informationen zum Attributzertifikat"},
    {126, "Allgemeine Informationen:"},
    {127, "Inhaber: "},
    {128, "gültig ab: "},
    {129, "gültig bis: "},
    {130, "Informationen zum enthaltenen Zeitstempel"},
    {131, "Ausgewiesene Zeit: "},
    {132, "Attribute:"},
    {133, "Die Daten konnten nicht geprüft werden."},
    {134, "Es wurde keine Signaturzeit angegeben!"},
    {135, "Signaturalgorithmus: "},
    {136, "Signaturbeschreibung: "},
    {137, "unbekannt"},
    {138, "Geprüft am: "},
    {139, "Verwendeter Prüfzeitpunkt: "},
    {140, "Das Attributezertifikat wurde nicht gefunden."},
    {141, "Unterschrift: "},
    {142, "Das Dokument wurde nach dem Unterschreiben geändert."},
    {143, "Hashalgorithmus (CertId): "},
    {144, "Hashalgorithmus (CertHash): "},
    {145, "Beschränkung: "},
    {146, "EU-QC-konform, "},
    {147,
     "Es wurde kein separater Hashwert angegeben, die Signatur bezieht sich direkt auf die Daten."},
    {148, "Die Signaturen wurden nicht geprüft."},
    {149, "Prüfprotokoll (*.pdf)|*.pdf; *.pdf|"},
    {0, nullptr},
};

// In 115, 116 and 121 the leading "#" ends a label that the XML writer puts in front: with the
// label L1, entry 115 becomes "#LINK#L1#Timestam#LINK#p found". The blank at the end of an entry
// such as 110 separates it from the value that is appended directly.
constexpr CqemReportTextEntry kEnglish[] = {
    {100, "Document Description:"},
    {101, "File:"},
    {102, "Verification Environment:"},
    {103, "Date/Time: "},
    {104, "User Account: "},
    {105, "Summary of Verification Results:"},
    {106, "The data has not been altered."},
    {107, "The data, to which the signature refers, has been altered!"},
    {108, "Signature:"},
    {109, "Signature Information"},
    {110, "Signatory: "},
    {111, "Signing Time: "},
    {112, "Trust Level: "},
    {113, "Hash Value of signed data "},
    {114, "Hash Value Verification: "},
    {115, "#Timestam#LINK#p found"},
    {116, "#Attribute Certi#LINK#ficate available "},
    {117, "Information for the used signing certificate"},
    {118, "Issuer: "},
    {119, "Serial Number: "},
    {120, "valid "},
    {121, "#Online-Status Information is (OCSP)#LINK# available"},
    {122, "Signed attributes have been found for a certificate."},
    {123, "Online-Status Information (OCSP)"},
    {124, "Information for the found attribute certificate"},
    {125, "Information for the attribute certificate"},
    {126, "General Information:"},
    {127, "Subject: "},
    {128, "valid from: "},
    {129, "valid until: "},
    {130, "Information for found timestamp"},
    {131, "Accredited time: "},
    {132, "Attributes:"},
    {133, "Unable to examine the data."},
    {134, "No signing time has been specified!"},
    {135, "Signature algorithm: "},
    {136, "Signature Description: "},
    {137, "unknown"},
    {138, "verified at: "},
    {139, "used verify time: "},
    {140, "The attribute certificate was not found."},
    {141, "Signature: "},
    {142, "The Document has been altered, after signing."},
    {143, "Hash Algorithm (CertId): "},
    {144, "Hash Algorithm (CertHash): "},
    {145, "Restriction: "},
    {146, "EU QC compliant, "},
    {147, "No separate hash value was given, the signature refers directly to the data."},
    {148, "The signatures were not verified."},
    {149, "Verification Protocol (*.pdf)|*.pdf; *.pdf|"},
    {0, nullptr},
};

// The order is the index that Select sets: 0 German, 1 English.
constexpr const CqemReportTextEntry* kTables[] = {kGerman, kEnglish};

// Ids 100 to 149 are 50 entries, and the end mark makes 51, so a text added to one table alone
// stops the build. Only the number is checked; a doubled or mistyped id still compiles.
static_assert(std::size(kGerman) == 51 && std::size(kEnglish) == 51,
              "50 texts and the end mark each");

}  // namespace

// The pointer refers to static constant data, so there is nothing to free.
CqemReportTextTable::CqemReportTextTable() noexcept : m_pTables(kTables) {}

DWORD CqemReportTextTable::Get(LONG id, CqemString& target) const {
  for (const CqemReportTextEntry* entry = m_pTables[m_lIndex]; entry->id != 0; ++entry) {
    if (entry->id != id) continue;
    target.SetText(entry->text);
    return QEM_S_OK;
  }
  // A miss is 0, not an error code; CqemReportData::Text ignores it and hands on its still empty
  // string.
  return 0;
}

void CqemReportTextTable::Select(LONG index) noexcept {
  if (index == 0) m_lIndex = 0;
  // With a single table, index 1 falls back to 0, so m_lIndex cannot point past the tables; with
  // the count of 2 set in the class, 1 is taken.
  if (index == 1) m_lIndex = m_lCount > 1 ? 1 : 0;
}
