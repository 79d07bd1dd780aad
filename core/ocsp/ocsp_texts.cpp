// The OCSP judgement's numbered texts and their German defaults, and the status sentence.
#include "core/ocsp/ocsp_texts.h"

#include "core/ocsp/ocsp_response.h"
#include "core/der/time_value.h"
#include "core/base/guard.h"
#include "core/base/language_texts.h"

namespace qem::ocsp {

namespace {

// Supplies the wording for OCSP reports by number and builds the one- or two-line status sentence
// of a parsed response from it. FormatStatus picks a text by the certificate status, fills in the
// revocation time where there is one, and can add the time of the answer. All wording goes through
// Text, which hands this table to the language lookup as the fallback. Rows are not in numeric
// order (4105 follows 4139, 5450 precedes 5292), and some texts carry a %1 that the user of the
// text must replace.
constexpr CqemDefaultText kDefaults[] = {
    {834, "Signaturalgorithmus"},
    {4135, "Das Zertifikat ist gültig"},
    {4136, "Das Zertifikat ist gesperrt seit %1."},
    {4137, "Das Zertifikat ist gesperrt."},
    {4138, "Der Status des Zertifikates ist dem Antwortenden unbekannt."},
    {4139, "Der Status des Zertifikates ist nicht bestimmbar."},
    {4105, "Signaturwert"},
    {4921, "OCSPResponse nicht vom Typ BASIC"},
    {4922, "OCSPResponse Versions Fehler (nicht Version 1)"},
    {4923, "OCSPResponse Interner GetExtension Fehler"},
    {4924, "Unbekannte kritische Extension Fehler"},
    {4925, "OCSPResponse nicht Signaturgesetz konform (positive Kenntnisaussage fehlt)"},
    {4926, "Die Antwort enthält eine unleserliche Zeitangabe der letzten Überprüfung."},
    {4927,
     "Die Antwort hat eine unglaubwürdige Zeitangabe der letzten Überprüfung (in der "
     "Zukunft):\r\n\t"},
    {4928, "Die Antwort enthält eine unleserliche Zeitangabe der nächsten Überprüfung."},
    {4929,
     "Die Antwort ist veraltet, die Zeitangabe der nächsten Überprüfung ist überschritten:\r\n\t"},
    {4930,
     "Die Antwort ist wegen der aufgeführten Gründe nicht oder nur bedingt vertrauenswürdig."},
    {4931, "Die Antwort gilt nicht für das angefragte Zertifikat !!"},
    {4932, "Interner Fehler beim Lesen eines Zertifikates."},
    {4933, "Die Zertifikat des Antwortenden konnte nicht gefunden werden."},
    {4935, "Die positive Kenntnisaussage ist fehlerhaft."},
    {4936, "Das geprüfte Zertifikat ist abgelaufen seit:\r\n\t"},
    {4937,
     "Es fehlt ein expliziter Hinweis auf die Gültigkeit der Antwort trotz abgelaufenen "
     "Zertifikat."},
    {4938, "OCSPResponse Interner Fehler"},
    {4939, "Die Gültigkeit der Antwort wird nicht mehr garantiert."},
    {4956, "Antwortstatus"},
    {4957, "Antworttyp"},
    {4958, "BASIC"},
    {4959, "Version"},
    {4960, "Antwortender"},
    {4961, "Erstellt am"},
    {4962, "Zertifikatskennung"},
    {4963, "Zertifikatsstatus"},
    {4964, "Sperrzeitpunkt"},
    {4965, "Sperrgrund"},
    {4966, "Schlüssel kompromittiert"},
    {4967, "Zertifizierungsstelle kompromittiert"},
    {4968, "Zugehörigkeit geändert"},
    {4969, "Ersetzt"},
    {4970, "Betrieb eingestellt"},
    {4971, "Zertifikat ausgesetzt"},
    {4972, "Aus der Sperrliste entfernt"},
    {4973, "Unbekannter Grund"},
    {4974, "Letzte Überprüfung"},
    {4975, "nicht angegeben"},
    {4976, "Nächste Überprüfung"},
    {4977, "Erweiterung"},
    {4978, "Kritische Erweiterung"},
    {4979, "Erfolgreich"},
    {4980, "Fehlerhafte Anfrage"},
    {4981, "Interner Fehler"},
    {4982, "Später erneut versuchen"},
    {4983, "Signatur erforderlich"},
    {4984, "Nicht berechtigt"},
    {4985, "unbekannt"},
    {4986, "Kein Grund angegeben"},
    {4987, "Das Zertifikat der Gegenstelle konnte nicht positiv geprüft werden:"},
    {4988, "Das Zertifikat des Antwortenden berechtigt nicht zur OCSP-Signatur."},
    {5088, "Vertrauensliste (Archiv)"},
    {5089, "Stammzertifikat des Systems"},
    {5090, "Vertrauensstufe 3"},
    {5091, "Vertrauensstufe 4"},
    {5092, "Vertrauensstufe 5"},
    {5093, "Vertrauensliste"},
    {5094, "keine"},
    {5107, "Vertrauensbasis"},
    {5193, "OCSP-Antwort vom %1"},
    {5194, "Die OCSP Antwort konnte nicht vollständig geprüft werden"},
    {5195, "Die OCSP-Antwort lautet"},
    {5199, "Zeitpunkt der Antwort"},
    {5450, "Der eingesetzte Hashalgorithmus wird nicht als sicher eingestuft."},
    {5292, "passt zum Zertifikat"},
    {5293, "passt nicht zum Zertifikat"},
    {5451, "Der eingesetzte Signaturalgorithmus wird nicht als sicher eingestuft."},
    {5486, "Die Algorithmen gelten nur bis %1 als sicher."},
    {5500, "Die Antwort wurde vor dem Signaturzeitpunkt eingeholt!"},
};

}  // namespace

CqemString Text(DWORD number) { return CqemTextOrDefault(number, kDefaults); }

// A number that has no text still adds the CR LF, so the report then gains an empty line.
void AppendLine(CqemString& report, DWORD number) {
  report.AppendString(Text(number));
  report.Append("\r\n");
}

// The result of Format is dropped, so a caller that needs other wording for a missing time has to
// test the time itself, as FormatStatus does for the revocation time.
void AppendTime(CqemString& out, const CqemTime& time) { (void)time.Format(out, ""); }

}  // namespace qem::ocsp

using qem::ocsp::AppendTime;
using qem::ocsp::Text;

// Appends to out without clearing it. For a revoked certificate with a usable time and timeSwitch
// 0 it adds text 4136 with the time filled in, CR LF, then text 5199, a colon and the production
// time, with no line break at the end. QEM_S_OK means the sentence was built, whatever the status
// says.
DWORD CqemOcspResponse::FormatStatus(CqemString& out, LONG timeSwitch) const noexcept {
  try {
    // Only the low four bits choose the case, so a full DER tag byte and a bare tag number give
    // the same result: 0xA1 & 0xF and 1 both select revoked.
    switch (m_lCertStatusTag & 0xF) {
      case 0:
        out.AppendString(Text(4135));
        break;
      case 1:
        // Kind 0 is the case in which the time can be shown; any other kind gets the sentence
        // without a date, so no unfilled %1 reaches the reader.
        if (m_revocationTime.GetKind() == 0) {
          // Text returns by value, so the replacement below changes this copy and not the table. A
          // translated wording must keep %1, or the time is lost.
          CqemString line = Text(4136);
          CqemString time;
          AppendTime(time, m_revocationTime);
          (void)line.Replace("%1", time.GetText());
          out.AppendString(line);
        } else {
          out.AppendString(Text(4137));
        }
        break;
      case 2:
        out.AppendString(Text(4138));
        break;
      // Values 3 to 15 end here and are reported as not determinable, never as good.
      default:
        out.AppendString(Text(4139));
        break;
    }
    // Only the sign matters: 0 and above add the time line, a negative value leaves it out.
    if (timeSwitch >= 0) {
      out.Append("\r\n");
      out.AppendString(Text(5199));
      out.Append(": ");
      AppendTime(out, GetProducedAt());
    }
    return QEM_S_OK;
  } catch (...) {
    // The method is noexcept, so an escaping exception would end the process; it becomes an error
    // code here. Text appended before the throw stays in out.
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}
