// The certificate's display texts and the German status text of its last chain validation.
#include <new>
#include <string>
#include <string_view>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cert/dist_point.h"
#include "core/cert/dist_point_list.h"
#include "core/cert/general_names.h"
#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"

using qem::cert::kCrLf;
using qem::cert::View;

// Kinds 113 and 114 of BuildText list just the extensions for which this returns false. The range
// tests rely on the numeric order of the kQemId constants, so a new constant inside a range counts
// as known at once.
bool qem::cert::IsKnownExtension(LONG id) noexcept {
  // 3901 to 3904: the numbers around qcStatements, also those without a row.
  if ((id >= kQemIdSubjectKeyIdentifier && id <= kQemIdCrlNumber) ||
      (id >= kQemIdDeltaCrlIndicator && id <= kQemIdPolicyMappings) || (id >= 3901 && id <= 3904))
    return true;
  switch (id) {
    case kQemIdAuthorityKeyIdentifier:
    case kQemIdPolicyConstraints:
    case kQemIdExtKeyUsage:
    case kQemIdQualifiedPolicy:
    case kQemIdDateOfCertGen:
    case kQemIdPkReference:
    case kQemIdRetrieveIfAllowed:
    case kQemIdRequestedCertificate:
    case kQemIdAttributeCertificate:
    case kQemIdAuthorityInfoAccess:
    case kQemIdAccessMethodOcsp:
    case kQemIdQcCompliance:
      return true;
    default:
      return false;
  }
}

namespace {

// Language text n, or "" when the modules lack it (these numbers have no German default).
std::string Text(DWORD number) {
  CqemString text;
  qem::cert::LanguageText(number, text);
  return std::string(View(text));
}

// Language text n, or the library's German default when the modules lack it.
std::string TextOr(DWORD number, const char* german) {
  CqemString text;
  // Only QEM_S_OK selects the module's text. An empty text found there is returned as empty and
  // does not bring back the default.
  if (CqemGetLanguageTexts().FindText(number, text) == QEM_S_OK) return std::string(View(text));
  return german;
}

std::string OneLine(std::string text) {
  // The double break must be replaced first; otherwise a blank line would leave two commas in a
  // row. The search resumes two characters on, just behind the inserted comma and space.
  for (const char* from : {"\r\n\r\n", "\r\n"}) {
    const std::string_view f(from);
    for (std::size_t pos = text.find(f); pos != std::string::npos; pos = text.find(f, pos + 2))
      text.replace(pos, f.size(), ", ");
  }
  // A break at the end has become a trailing separator, which is cut off: "A\r\nB\r\n" turns into
  // "A, B".
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
  return text;
}

template <class NameLike>
std::string WholeName(const NameLike& name) {
  CqemString text;
  (void)name.GetText(text);
  return std::string(View(text));
}

template <class NameLike>
std::string NthValue(const NameLike& name, LONG id, WORD n) {
  CqemString value;
  // A value counts as found only when the call returns its index plus one, so index 0 must give 1.
  // Any other result yields an empty text.
  if (name.GetNthValue(id, value, n) != static_cast<DWORD>(n) + 1) return {};
  return std::string(View(value));
}

// Common names (with the name distinguisher), else the first unit, else the whole name.
template <class NameLike>
std::string DisplayName(const NameLike& name) {
  std::string text;
  CqemString scratch;
  // With index 0xFFFF the result is used as the number of common names, and scratch is not read.
  const DWORD commonNames = name.GetNthValue(kQemIdCommonName, scratch, 0xFFFF);
  for (WORD i = 0; i < commonNames; ++i) {
    if (i) text += ", ";
    text += NthValue(name, kQemIdCommonName, i);
  }
  // The distinguisher is added to common names only, giving for example "A, B, 5". The unit and
  // the whole name below never carry it.
  if (commonNames) {
    const std::string distinguisher = NthValue(name, kQemIdNameDistinguisher, 0);
    if (!distinguisher.empty()) text += ", " + distinguisher;
    return text;
  }
  text = NthValue(name, kQemIdOrganizationalUnitName, 0);
  if (!text.empty()) return text;
  return OneLine(WholeName(name));
}

// Only the start of the text is indented, so texts of several lines need PrefixLines or ReplaceAll
// instead.
void Line(std::string& out, const std::string& text) {
  out += '\t';
  out += text;
  out += kCrLf;
}

std::string Formatted(const CqemTime& time) {
  CqemString text;
  (void)time.Format(text, "");
  return std::string(View(text));
}

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern, as
  // when "\n" becomes "\n\t", does not loop forever. The pattern must not be empty.
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// The extension's description (CqemExtension::GetText): false when there is none.
bool Description(const CqemExtension& extension, std::string& text) {
  CqemString description;
  // On failure text is left untouched, so callers that ignore the result rely on having passed in
  // an empty string.
  if (!CqemSucceeded(extension.GetText(description))) return false;
  text = std::string(View(description));
  return true;
}

std::string IdentifierText(const CqemString& oid, int form) {
  CqemString text;
  (void)CqemOidName(oid, form, text);
  return std::string(View(text));
}

// ---- the status text

struct Sentence {
  // The number is looked up in the language modules first, and the German text is the fallback.
  // Both must use the same placeholders, %1 and %2, since Write fills them in after the choice.
  DWORD number;
  const char* german;
  bool fullStop;  // the sentence gets a "." (unless it ends with one already)
};

// The text of a CRLReason value: the numbers the OCSP sheet uses (4986 unspecified, 4966 to
// 4971 keyCompromise to certificateHold, 4972 removeFromCRL, 4973 any other).
std::string RevocationReasonText(LONG reason) {
  // The rows are indexed by reason minus 1, so they must stay in the order of reasons 1 to 6:
  // reason 4 takes the fourth row, number 4969.
  static constexpr CqemDefaultText kReasons[] = {
      {4966, "Schlüssel kompromittiert (keyCompromise)"},
      {4967, "CA kompromittiert (cACompromise)"},
      {4968, "Zugehörigkeit geändert (affiliationChanged)"},
      {4969, "Ersetzt (superseded)"},
      {4970, "Tätigkeit eingestellt (cessationOfOperation)"},
      {4971, "Zertifikat gesperrt (certificateHold)"}};
  if (reason == 0) return TextOr(4986, "Nicht angegeben (unspecified)");
  if (reason >= 1 && reason <= 6)
    return TextOr(kReasons[reason - 1].number, kReasons[reason - 1].text);
  if (reason == 8) return TextOr(4972, "Aus der Sperrliste entfernt (removeFromCRL)");
  // Reason 7, those above 8 and negative ones end here.
  return TextOr(4973, "Unbekannter Sperrgrund");
}

void Write(std::string& out, const Sentence& s, const std::string* value = nullptr,
           const std::string* second = nullptr) {
  std::string text = TextOr(s.number, s.german);
  if (value) ReplaceAll(text, "%1", *value);
  if (second) ReplaceAll(text, "%2", *second);
  // The stop is decided on the final text, after the values are filled in, so a module text that
  // brings its own stop does not get a second one.
  if (s.fullStop && (text.empty() || text.back() != '.')) text += '.';
  Line(out, text);
}

// One group of revocation-list findings: each bit from 0x2 to 0x80 its sentence; then 0x100,
// or the unknown-errors sentence when no bit gave one.
void WriteCrlFindings(std::string& out, DWORD flags, const Sentence (&bits)[7],
                      const Sentence& notAllowed, const Sentence& unknown) {
  bool any = false;
  for (int i = 0; i < 7; ++i) {
    // Position i belongs to bit 0x2 << i, so flags 0x6 write the first two sentences and nothing
    // more. Flags with none of the bits tested here, such as 0x1, lead to the unknown-errors
    // sentence.
    if (flags & (0x2u << i)) {
      Write(out, bits[i]);
      any = true;
    }
  }
  if (flags & 0x100)
    Write(out, notAllowed);
  else if (!any)
    Write(out, unknown);
}

// The order is tied to the bits in WriteCrlFindings: the third row, 5028, is bit 0x8. Inserting or
// moving a row would attach sentences to the wrong findings.
constexpr Sentence kCrlBits[7] = {
    {5026, "Eine Sperrliste wurde mit einem unbekannten Zertifikat signiert", true},
    {5027, "Eine Sperrliste ist unvollständig (delta CRL) und wird nicht verarbeitet", true},
    {5028, "Eine Sperrliste enthält Einschränkungen, die nicht verarbeitet werden können", true},
    {5029, "Ein Sperrlistenzertifikat hat Fehler", true},
    {5030, "Ein interner Fehler ist aufgetreten", true},
    {5031, "Eine Sperrliste hat mindestens eine unbekannte kritische Erweiterung", true},
    {5032, "Zu einem Sperrlistenzertifikat ist keine aktuelle Sperrliste vorhanden", true},
};
constexpr Sentence kCrlNotAllowed = {
    5033, "Ein Sperrlistenzertifikat hat nicht die Berechtigung zur Sperrlisten-Signatur", true};
constexpr Sentence kCrlUnknown = {
    5014, "Die Sperrliste einer der Herausgeber hat unbekannte Fehler.", true};

// Same bit order as kCrlBits, but worded for the list of one particular issuer; used with
// m_dwCrlIssuerFlags.
constexpr Sentence kCrlIssuerBits[7] = {
    {5034, "Die Sperrliste dieses Herausgebers wurde mit einem unbekannten Zertifikat signiert",
     true},
    {5035,
     "Die Sperrliste dieses Herausgebers ist unvollständig (delta CRL) und wird nicht "
     "verarbeitet",
     true},
    {5036,
     "Die Sperrliste dieses Herausgebers enthält Einschränkungen, die nicht verarbeitet werden "
     "können",
     true},
    {5037, "Das Sperrlistenzertifikat dieses Herausgebers hat Fehler", true},
    {5038, "Ein interner Fehler ist aufgetreten", true},
    {5039,
     "Die Sperrliste dieses Herausgebers hat mindestens eine unbekannte kritische Erweiterung",
     true},
    {5040, "Zum Sperrlistenzertifikat dieses Herausgebers ist keine aktuelle Sperrliste vorhanden",
     true},
};
constexpr Sentence kCrlIssuerNotAllowed = {
    5041,
    "Das Sperrlistenzertifikat dieses Herausgebers hat nicht die Berechtigung zur "
    "Sperrlisten-Signatur",
    true};
constexpr Sentence kCrlIssuerUnknown = {
    5018, "Die Sperrliste dieses Herausgebers hat unbekannte Fehler.", true};

}  // namespace

namespace {

// The first URI of the certificate's CRL distribution points, or "".
std::string FirstDistributionPointUri(const CqemCertificate& c) {
  std::string first;
  // The callback returns false for an empty URI and true once it has taken one. The bytes are
  // copied with their length, not as a terminated text.
  CqemForEachDistributionPointUri(c, [&first](const CqemString& uri) {
    if (uri.IsEmpty()) return false;
    first.assign(reinterpret_cast<const char*>(uri.GetData()), uri.GetLength());
    return true;
  });
  return first;
}

// The name RFC 6960 gives an OCSPResponseStatus of an error answer; "status n" for another.
std::string OcspResponseStatusName(LONG status) {
  // Status 0 is a successful answer and is handled by the caller before this is reached; RFC 6960
  // leaves 4 unused, so it falls to the default.
  switch (status) {
    case 1:
      return "malformedRequest";
    case 2:
      return "internalError";
    case 3:
      return "tryLater";
    case 5:
      return "sigRequired";
    case 6:
      return "unauthorized";
    default:
      return "status " + std::to_string(status);
  }
}

// Why a status could not be established, where a user can act on it: the certificate, each
// issuer whose list is missing or stale, the distribution point that gave no current list,
// the OCSP responder that gave no answer, refused the request or whose answer was refused,
// and settings that leave no online check.
void WriteNotEstablishedCauses(CqemCertificate& c, std::string& out) {
  // Any of the three missing or stale list bits is enough. Bit 0x80000, a list from before the
  // check time, counts only together with switched-off online checks. In all other cases nothing
  // is written.
  const DWORD d = c.m_dwDetailFlags;
  if (!(d & (0x10000 | 0x20000 | 0x80)) && !((d & 0x80000) && (d & kQemDetailOnlineChecksOff)))
    return;
  const std::string subject = DisplayName(c.m_subject);
  Write(out,
        {5880, "Der Sperrstatus des Zertifikats \"%1\" konnte nicht festgestellt werden", true},
        &subject);
  bool listMissing = false;
  // Each issuer is judged by its own detail flags, with the same two bits AppendStatusText words
  // for a certificate's own list. One issuer can get both sentences.
  for (DWORD i = 0; i < c.m_issuers.GetCount(); ++i) {
    CqemCertificate* issuer = c.m_issuers.GetAt(i);
    if (!issuer) continue;
    const std::string name = DisplayName(issuer->m_subject);
    if (issuer->m_dwDetailFlags & 0x1000000) {
      Write(out, {5881, "Für den Herausgeber \"%1\" liegt keine Sperrliste vor", true}, &name);
      listMissing = true;
    }
    if (issuer->m_dwDetailFlags & 0x2000000) {
      Write(out, {5882, "Die Sperrliste des Herausgebers \"%1\" ist abgelaufen", true}, &name);
      listMissing = true;
    }
  }
  // With online checks off, the sentences below about the distribution point and the responder are
  // skipped, and the settings are named as the cause instead.
  if (d & kQemDetailOnlineChecksOff) {
    Write(out, {5883,
                "Die Einstellungen schalten die Online-Prüfung (OCSP und Sperrlisten-Download) "
                "für dieses Zertifikat aus",
                true});
    return;
  }
  const std::string point = FirstDistributionPointUri(c);
  // The distribution point is named only if an issuer above lacked a current list; otherwise the
  // cause lies elsewhere.
  if (listMissing && !point.empty())
    Write(out,
          {5884, "Der Sperrlisten-Verteilungspunkt %1 lieferte keine aktuelle Sperrliste", true},
          &point);
  const std::string responder(View(c.m_ocspResponder));
  // With a known responder, a stored answer or status 0 means the answer was not accepted, a
  // positive status means a refusal that is named, and a negative one means no answer. A stored
  // answer is tested first, so it outweighs the status.
  if (!responder.empty()) {
    // The responder the module asked, as its OCSP front chose it: what to check or ask after.
    if (!c.m_ocspResponse.IsEmpty() || c.m_lOcspResponderStatus == 0) {
      Write(out, {5888, "Die OCSP-Antwort des Responders %1 wurde nicht angenommen", true},
            &responder);
    } else if (c.m_lOcspResponderStatus > 0) {
      const std::string status = OcspResponseStatusName(c.m_lOcspResponderStatus);
      Write(out, {5889, "Der OCSP-Responder %1 lehnte die Anfrage ab (%2)", true}, &responder,
            &status);
    } else {
      Write(out, {5890, "Der OCSP-Responder %1 gab keine Antwort", true}, &responder);
    }
  } else if (!c.m_ocspResponse.IsEmpty()) {
    // An answer without a known responder gets the sentence that names none. With neither, the
    // lack of an answer is mentioned only if a list was missing as well.
    Write(out, {5885, "Die OCSP-Antwort zu diesem Zertifikat wurde nicht angenommen", true});
  } else if (listMissing) {
    Write(out, {5886, "Es lag keine verwendbare OCSP-Antwort vor", true});
  }
}

void AppendStatusText(CqemCertificate& c, std::string& out) {
  // Bit 0x1 marks that there is a status to show. Without it not even the heading is written, so
  // kinds 101 and 112 stay without a status part.
  if (!(c.m_dwDetailFlags & 0x1)) return;
  const DWORD d = c.m_dwDetailFlags;
  bool qualifiedKnown = false, qualified = false;
  auto isQualified = [&] {
    // The policy is asked for at most once, and only if a branch below needs it.
    if (!qualifiedKnown) qualified = c.HasVendorPolicy(1) == QEM_S_OK, qualifiedKnown = true;
    return qualified;
  };

#ifdef QEM_CONNECTOR_BUILD
  // In this build the colon belongs to the text itself, so a module text for 425 has to bring its
  // own; the other build appends it.
  out += TextOr(425, "Zertifikatsstatus:");
#else
  out += TextOr(425, "Zertifikatsstatus") + ":";
#endif
  out += kCrLf;

  const std::string checkTime = Formatted(c.m_checkTime);
  // Valid means that no other detail bit is set. For a qualified certificate 0x20 is tolerated as
  // well, because that bit gives a sentence only for certificates that are not qualified.
  if (d == 0x1 || (d == 0x21 && isQualified())) {
    Write(out, {5005, "Das Zertifikat war für den Prüfzeitpunkt %1 gültig.", false}, &checkTime);
    return;
  }

  if (d & 0x2) {
    const std::string notBefore = Formatted(c.m_notBefore);
    Write(out, {5006, "Das Zertifikat ist erst gültig ab %1.", false}, &notBefore);
  }
  // At most one expiry sentence is written, and the certificate's own expiry hides those about the
  // path. Bits 0x11 give 5008 (chain model) for a qualified certificate and 5009 (shell model) for
  // another.
  if (d & 0x4) {
    const std::string notAfter = Formatted(c.m_notAfter);
    Write(out, {5007, "Das Zertifikat ist abgelaufen seit %1.", false}, &notAfter);
  } else if ((d & 0x10) && isQualified()) {
    Write(out,
          {5008,
           "Auf mindestens einem Pfad ist das Zertifikat nach dem Kettenmodell für den "
           "Prüfzeitpunkt %1 abgelaufen",
           false},
          &checkTime);
  } else if ((d & 0x30) && !isQualified()) {
    Write(out,
          {5009,
           "Auf mindestens einem Pfad ist das Zertifikat nach dem Schalenmodell für den "
           "Prüfzeitpunkt %1 abgelaufen.",
           false},
          &checkTime);
  }
  // From here on the findings are independent of each other, so several sentences can follow one
  // another in this fixed order.
  if (d & 0x8) Write(out, {5010, "Zu dem Zertifikat fehlt das Herausgeberzertfikat.", false});
  if (d & 0x10000)
    Write(out, {5011, "Zu einem der Herausgeber wurde keine Sperrliste gefunden.", false});
  if (d & 0x80)
    Write(out, {5022,
                "Zu einem der Sperrlisten-Herausgeber wurde keine oder eine zu alte Sperrliste "
                "gefunden.",
                false});
  if (d & 0x100)
    Write(out,
          {5024,
           "Eines der Herausgeberzertifikate hat nicht die Berechtigung Zertifikate zu signieren.",
           false});
  if (d & 0x40) Write(out, {5021, "Eines der Herausgeberzertifikate wurde zurückgezogen.", false});
  if (d & 0x20000)
    Write(out,
          {5012, "Zu einem der Herausgeberzertifikate wurde keine aktuelle Sperrliste gefunden.",
           false});
  if (d & 0x80000)
    Write(out,
          {5042,
           "Zu einem der Herausgeberzertifikate wurde eine aktuelle, aber vor dem Prüfzeitpunkt "
           "%1 herausgegebene Sperrliste verwendet.",
           false},
          &checkTime);
  if (d & 0x40000) {
    // Kind 0 marks a time that can be shown, as for the validity dates in BuildText; otherwise the
    // sentence without a date is used.
    if (c.m_revocationTime.GetKind() == 0) {
      const std::string revoked = Formatted(c.m_revocationTime);
      Write(out, {5278, "Von einem der Herausgeber wurde das Zertifikat am %1 zurückgezogen", true},
            &revoked);
    } else {
      Write(out, {5013, "Von einem der Herausgeber wurde das Zertifikat zurückgezogen", true});
    }
    // The reason the list or the responder gave (RFC 5280 CRLReason), worded as the OCSP sheet
    // words it.
    if (c.m_lRevocationReason >= 0) {
      const std::string reason = RevocationReasonText(c.m_lRevocationReason);
      Write(out, {5887, "Sperrgrund: %1", true}, &reason);
    }
  }
  if (d & 0x100000)
    Write(out, {5185, "Eine Sperrliste wurde mit einem falschem Zertifikat signiert", true});
  // Bit 0x800000 only announces findings; their details are in m_dwCrlFlags. Bit 0x80000000
  // further down does the same for m_dwCrlIssuerFlags.
  if (d & 0x800000) WriteCrlFindings(out, c.m_dwCrlFlags, kCrlBits, kCrlNotAllowed, kCrlUnknown);
  // This and the following sentences speak of the certificate as the owner of a revocation list,
  // unlike the ones above about its issuers.
  if (d & 0x1000000)
    Write(out, {5015, "Von diesem Inhaber ist keine Sperrliste vorhanden.", false});
  if (d & 0x2000000) Write(out, {5016, "Die Sperrliste dieses Inhabers ist abgelaufen.", false});
  if (d & 0x20000000)
    Write(out,
          {5043,
           "Zu diesem Herausgeberzertifikat wurde eine aktuelle, aber vor dem Prüfzeitpunkt %1 "
           "herausgegebene Sperrliste verwendet.",
           false},
          &checkTime);
  if (d & 0x4000000)
    Write(out, {5017, "Das Prüfzertifikat ist nach der Sperrliste dieses Inhaberss zurückgezogen.",
                false});
  if (d & 0x8000000)
    Write(out, {5023,
                "Zum Sperrlisten-Herausgeberzertifikat dieses Zertifikats wurde keine oder eine zu "
                "alte Sperrliste gefunden.",
                false});
  if (d & 0x10000000)
    Write(out,
          {5025, "Dieses Zertifikate hat nicht die Berechtigung Zertifikate zu signieren.", false});
  if (d & 0x40000000)
    Write(out, {5186,
                "Die Sperrliste zu diesem Herausgeber wurde mit einem falschem Zertifikat signiert",
                true});
  if (d & 0x80000000)
    WriteCrlFindings(out, c.m_dwCrlIssuerFlags, kCrlIssuerBits, kCrlIssuerNotAllowed,
                     kCrlIssuerUnknown);
  // This tests m_dwStatusWord, not the detail flags, where the same bit 0x08000000 has the meaning
  // worded under 5023.
  if (c.m_dwStatusWord & 0x08000000)
    Write(out, {5019, "Sie vertrauen keinem der Wurzelzertifikate !", false});
  WriteNotEstablishedCauses(c, out);
}

// Some kinds assign out and others append to it, so it must be empty on entry. A result of 0 means
// there is nothing to show, and what stands in out is then to be discarded.
DWORD BuildText(CqemCertificate& c, DWORD kind, std::string& out) {
  const bool attribute = c.m_bKind == CqemCertificate::kAttributeCertificate;
  switch (kind) {
    case 1: {
      switch (c.m_bKind) {
        case CqemCertificate::kSelfIssued:
          out = Text(405);
          break;
        case CqemCertificate::kCaCertificate:
          out = Text(403);
          break;
        case CqemCertificate::kRootIssued:
          out = Text(404);
          break;
        case CqemCertificate::kUserCertificate:
          out = Text(402);
          break;
        case CqemCertificate::kAttributeCertificate:
          out = Text(406);
          break;
        case CqemCertificate::kSearchKey:
          out = Text(410) + "/" + Text(411);
          break;
        default:
          out = Text(401);
          break;
      }
      return QEM_S_OK;
    }
    // The full sheet is put together from the kinds 103, 106 and 102 under headings for issuer,
    // validity and owner, with the status text at the end. Parts that are empty or fail are left
    // out without failing the sheet.
    case 101: {
      std::string part;
      out = Text(410) + ":\r\n";
      if (CqemSucceeded(BuildText(c, 103, part))) Line(out, part);
      part = NthValue(c.m_issuer, kQemIdOrganizationName, 0);
      if (!part.empty()) Line(out, part);
      // Kind 106 appends, so the organization name must be cleared first. Its result already has
      // headings and tabs and is added without Line.
      part.clear();
      if (CqemSucceeded(BuildText(c, 106, part))) out += part;
      out += Text(838) + ":\r\n";
      if (c.m_notBefore.GetKind() == 0) Line(out, Text(843) + " " + Formatted(c.m_notBefore));
      if (c.m_notAfter.GetKind() == 0) Line(out, Text(844) + " " + Formatted(c.m_notAfter));
      out += Text(409) + ":\r\n";
      part.clear();
      if (CqemSucceeded(BuildText(c, 102, part))) Line(out, part);
      if (attribute) {
        CqemName holder;
        // The holder's whole name follows in brackets, in addition to the display name from kind
        // 102. An unreadable holder is skipped.
        if (c.m_holderSubject.GetLength() && holder.ReadDer(c.m_holderSubject) == 1)
          Line(out, "(" + OneLine(WholeName(holder)) + ")");
      }
      part = NthValue(c.m_subject, kQemIdOrganizationName, 0);
      if (!part.empty()) Line(out, part);
      AppendStatusText(c, out);
      return QEM_S_OK;
    }
    case 102: {
      if (attribute) {
        CqemName holder;
        // An attribute certificate is named after its holder. If that is absent or unreadable, the
        // whole subject name takes its place.
        if (!c.m_holderSubject.GetLength() || holder.ReadDer(c.m_holderSubject) != 1) {
          out = OneLine(WholeName(c.m_subject));
        } else {
          out = DisplayName(holder);
        }
      } else {
        out = DisplayName(c.m_subject);
      }
      return out.empty() ? 0 : QEM_S_OK;
    }
    case 103:
      out = attribute ? OneLine(WholeName(c.m_issuer)) : DisplayName(c.m_issuer);
      return out.empty() ? 0 : QEM_S_OK;
    case 104: {
      out = NthValue(c.m_subject, kQemIdEmailAddress, 0);
      std::string joined;
      CqemExtension* extension = nullptr;
      if (c.m_extensions.FindExtension(kQemIdSubjectAltName, &extension) && extension) {
        CqemDerCursor value;
        CqemGeneralNames names;
        // The extension value is an OCTET STRING (0x04) that wraps the actual list of names, so
        // the wrapper is read before names.ReadDer.
        if (value.ReadNext(extension->m_value) == 0x04 &&
            CqemSucceeded(names.ReadDer(extension->m_value, &value))) {
          for (DWORD i = 0; i < names.GetCount(); ++i) {
            const CqemGeneralName* name = names.GetAt(i);
            // 0x81 is the context tag [1] of an rfc822Name; other kinds of alternative names are
            // passed over.
            if (!name || name->m_bKind != 0x81) continue;
            if (!joined.empty()) joined += "; ";
            qem::cert::AppendTextBytes(joined, name->m_value.GetData(), name->m_value.GetLength());
          }
        }
      }
      // The joined list is searched for as one text, so a single alternative address equal to the
      // subject's is not repeated.
      if (!joined.empty() && out.find(joined) == std::string::npos)
        out += (out.empty() ? "" : "; ") + joined;
      return out.empty() ? 0 : QEM_S_OK;
    }
    case 105:
      out = NthValue(c.m_issuer, kQemIdEmailAddress, 0);
      return out.empty() ? 0 : QEM_S_OK;
    case 106: {
      if (attribute) {
        out = Text(412) + ":\r\n\t" + Text(406) + kCrLf;
        return QEM_S_OK;
      }
      CqemExtension* extension = nullptr;
      std::string description;
      if (c.m_extensions.FindExtension(kQemIdKeyUsage, &extension) && extension) {
        // An extension that cannot be described fails the whole kind, and the sheet of kind 101
        // then goes without this block. A certificate with neither extension succeeds with an
        // empty text.
        if (!Description(*extension, description)) return 0;
        out += Text(extension->m_lCritical ? 839 : 840) + ":\r\n";
        qem::cert::PrefixLines(description, "\t");  // every usage under its heading
        out += description;
      }
      extension = nullptr;
      if (c.m_extensions.FindExtension(kQemIdExtKeyUsage, &extension) && extension) {
        if (!Description(*extension, description)) return 0;
        out += Text(extension->m_lCritical ? 841 : 842) + ":\r\n";
        qem::cert::PrefixLines(description, "\t");
        out += description;
      }
      return QEM_S_OK;
    }
    case 107:
      // A time of another kind than 0 is not formatted.
      if (c.m_notBefore.GetKind() != 0) return 0;
      out = Formatted(c.m_notBefore);
      return QEM_S_OK;
    case 108:
      if (c.m_notAfter.GetKind() != 0) return 0;
      out = Formatted(c.m_notAfter);
      return QEM_S_OK;
    case 109: {
      CqemDerCursor serial;
      // The serial number is stored with its tag and length. Only the content of the INTEGER is
      // shown, including a leading zero byte if the encoding has one.
      if (serial.ReadNext(c.m_serialNumber) != 0x02) return 0;
      qem::cert::AppendHexPairs(out, c.m_serialNumber.GetData() + serial.m_dwContentOffset,
                                serial.m_dwContentLength);
      return QEM_S_OK;
    }
    case 110: {
      CqemExtension* extension = nullptr;
      if (!c.m_extensions.FindExtension(kQemIdAuthorityInfoAccess, &extension) || !extension)
        return 0;
      const CqemString& der = extension->m_value;
      CqemDerCursor value, list, entry;
      // Two layers are opened: the OCTET STRING of the extension, then the SEQUENCE of access
      // descriptions inside it.
      if (value.ReadNext(der) != 0x04 || value.ReadInside(der) != 0x30) return 0;
      list.SetToElement(value);
      for (LONG tag = list.ReadNext(der); tag > 0; tag = list.ReadNext(der)) {
        if (tag != 0x30) continue;
        // A separate cursor reads the fields of the description, so list keeps its place for the
        // next one.
        entry.SetToElement(list);
        if (entry.ReadNext(der) != 0x06) continue;
        CqemString method;
        method.SetViewOfTlv(der, &entry);
        // The method is tested before the next read, so entry moves on to the location only for
        // OCSP. 0x86 is the context tag [6] of a URI; other location forms are skipped. The first
        // URI found ends the search.
        if (CqemOidToId(method) != kQemIdAccessMethodOcsp || entry.ReadNext(der) != 0x86) continue;
        qem::cert::AppendTextBytes(out, der.GetData() + entry.m_dwContentOffset,
                                   entry.m_dwContentLength);
        return QEM_S_OK;
      }
      return 0;
    }
    case 111:
      // This is the serial number attribute in the subject name, not the certificate's number of
      // kind 109. Unlike kinds 102 to 105, an empty value is still a success.
      out = NthValue(c.m_subject, kQemIdSerialNumber, 0);
      return QEM_S_OK;
    case 112:
      AppendStatusText(c, out);
      return QEM_S_OK;
    case 113:
    case 114: {
      for (DWORD i = 0; i < c.m_extensions.GetCount(); ++i) {
        const CqemExtension* extension = c.m_extensions.GetAt(i);
        if (!extension || qem::cert::IsKnownExtension(extension->m_lId)) continue;
        const std::string title = IdentifierText(extension->m_oid, 4);
        if (kind == 113) {
          if (!out.empty()) out += ", ";
          out += title;
          continue;
        }
        std::string description;
        (void)Description(*extension, description);
        // Every line after the first gets a tab here, and the first gets its own below. If there
        // is no description, the title is still listed with an empty line under it.
        ReplaceAll(description, "\n", "\n\t");
        out += title + kCrLf + "\t" + description + kCrLf;
      }
      return QEM_S_OK;
    }
    default:
      return 0;
  }
}

}  // namespace

DWORD CqemCertificate::BuildStatusText(DWORD kind, CqemString& out) noexcept {
  // The output is cleared before anything can fail, so an old text never survives a failed call.
  out.Free();
  try {
    std::string text;
    const DWORD result = BuildText(*this, kind, text);
    // The text is built in a local string and stored only on success, which keeps half-built text
    // away from the caller. Every failure of BuildText becomes 0.
    if (!CqemSucceeded(result)) return 0;
    const DWORD stored = qem::cert::Store(text, out);
    return stored == QEM_S_OK ? result : stored;
  } catch (const std::bad_alloc&) {
    out.Free();
    return QEM_E_MEMORY;
  } catch (...) {
    // No exception may leave a noexcept function, as that would end the program. Unexpected ones
    // are noted and reported as 0, like a missing text.
    qem::NoteCaught(__func__);
    out.Free();
    return 0;
  }
}

DWORD CqemCertificate::GetText(DWORD id, CqemString& out) noexcept {
  // Only these kinds are offered here. The others, such as the status text of 112, give 0 and must
  // be requested through BuildStatusText.
  switch (id) {
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 109:
    case 111:
      return BuildStatusText(id, out);
    default:
      out.Free();
      return 0;
  }
}
