// The protocol XML written from the report data: document, environment, summary, one
// signature and one certificate chapter per signature, then the evidence chapters.
//
// Every value is escaped ("&", "<", ">"), so a file name or a signatory holding "<text>" stays
// content; the document is declared UTF-8, the code page of its texts here; each CR is written
// as "&#13;", so the lines' CR LF reach a reader as they were written.
#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/language_dlls.h"
#include "core/base/der_cursor.h"
#include "core/der/time_value.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/validation/ocsp_response_check.h"
#include "core/validation/chain_validation.h"
#include "report/report_data.h"
#include "report/report_ids.h"
#include "report/report_trust_anchors.h"

namespace {

// Builds the protocol in one string from the header, environment and signature records and stores
// it in m_xml at the end. WriteXml writes the main chapters itself; the other Write methods decode
// a signature's Base64 evidence, check time stamps and OCSP answers against freshly loaded trust
// anchors, and append to a buffer that WriteXml adds afterwards. Links work through labels: a
// signature chapter names the evidence's m_label, and BeginEvidenceChapter writes the same label
// as the target. Texts stay raw while they are searched or changed and are escaped once, on
// entering the XML.
constexpr const char* kCrLf = "\r\n";
// Holds a place in the summary for a line that cannot be written yet: whether signed attributes
// were found is known only after an attribute certificate chapter has been built, near the end of
// WriteXml.
constexpr const char* kAttrInfo = "%AttrInfo";
// Characters of a hash value per line: 128 characters give a line of 65 and one of 63, while 64
// fit on one line.
constexpr size_t kHashPiece = 65;
constexpr LONG kIdAttributeCertificate = 1041;  // 2.5.4.58
constexpr LONG kIdQualifiedPolicy = 1026;       // 1.3.36.8.1.1
constexpr LONG kIdQcCompliance = 6001;

std::string Std(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }

// Goes over the input once, so the "&" of an inserted entity is not escaped again: "a&b" gives
// "a&amp;b". A second call on the same text would give "a&amp;amp;b" and show the entity to the
// reader. Quotes pass unchanged, so the result suits element content, not attribute values.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string E(const CqemString& text) { return Escaped(Std(text)); }

// Works from left to right and resumes behind the inserted text, so the replacement may contain
// the searched text; the OCSP chapter relies on this when it adds words around "Vertrauensbasis:".
// Inserted text is not joined with what follows it: if two CR LF pairs are replaced by one, three
// in a row come out as two.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop would not end.
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// AppendBytes reports success with 1. Anything else becomes an exception, so the protocol is not
// finished with a piece missing.
void Append(CqemString& out, const std::string& text) {
  if (!text.empty() && out.AppendBytes(text.data(), static_cast<DWORD>(text.size())) != 1) throw std::bad_alloc();
}

// An empty result counts as failure, so true means that there are bytes to parse.
bool Base64Bytes(const CqemString& base64, CqemString& bytes) {
  CqemString source(base64);
  return bytes.Base64Decode(source) == 1 && !bytes.IsEmpty();
}

// Use the certificate only after true: on failure its m_der may already hold the bytes that could
// not be decoded.
bool DecodedCertificate(const CqemString& base64, CqemCertificate& certificate) {
  return Base64Bytes(base64, certificate.m_der) && CqemSucceeded(certificate.Decode());
}

std::string TimeText(const CqemTime& time) {
  CqemString text;
  static_cast<void>(time.Format(text, ""));
  return Std(text);
}

// An algorithm by its suite id: its OID name, else the identifier text.
std::string AlgorithmName(LONG id) {
  CqemString oid, name;
  if (CqemAlgIdToOid(id, oid) == QEM_S_OK && CqemOidName(oid, 1, name) == QEM_S_OK) return Std(name);
  // The failed lookup may have left something in name, so it is emptied before the second source
  // fills it.
  name.Free();
  static_cast<void>(CqemIdentifierText(id, 0, name));
  return Std(name);
}

}  // namespace

// The result is built from a C string, so it ends at the first null character of the text.
CqemString CqemXmlEscaped(const CqemString& text) {
  const std::string escaped = E(text);
  return CqemString(escaped.c_str());
}

// An id that the table lacks gives an empty string, so the chapter is still written, without that
// text.
CqemString CqemReportData::Text(LONG id) const {
  CqemString text;
  static_cast<void>(m_texts.Get(id, text));
  return text;
}

// Three cases end in the fallback: no language table is set, the lookup fails, or the text found
// is empty.
CqemString CqemReportData::LanguageText(UINT number, const char* fallback) const {
  CqemString text;
  if (!m_pLanguageTexts || !CqemSucceeded(m_pLanguageTexts->FindText(number, text)) || text.IsEmpty())
    text.SetText(fallback);
  return text;
}

// A single signature gets no number. With three signatures, n = 2 gives "(2)", or "(2) " with the
// trailing space.
CqemString CqemReportData::NumberMark(LONG n, bool trailingSpace) const {
  if (m_signatures.size() <= 1) return CqemString();
  std::string mark = "(" + std::to_string(n) + ")" + (trailingSpace ? " " : "");
  return CqemString(mark.c_str());
}

// Leaves the chapter element open: the caller adds its text, if it has one, and must write the
// closing tag.
void CqemReportData::BeginEvidenceChapter(LONG caption, LONG n, const CqemReportEvidence& evidence,
                                          CqemString& out) const {
  const std::string heading = E(Text(caption)) + E(NumberMark(n, false));
  Append(out, "<chapter><caption>" + heading + ":</caption><bookmark>" + heading + "</bookmark><label>" +
                  E(evidence.m_label) + "</label>");
}

// The last steps depend on their order: the attribute certificate chapters decide the summary's
// placeholder, and the CRs are replaced after all escaping, which would otherwise damage the "&"
// of the character reference. Each loop counts n from 1 again, so a signature keeps its number in
// all its chapters. Template mode writes percent marks for the verification, reference and signing
// times, the data hash and the signature algorithm; other values, such as the key length, are
// written as usual.
void CqemReportData::WriteXml(const CqemString& modeText) {
  const bool templateMode = modeText.IsEqualText(kQemOutputXmlTemplate) != 0;
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><protocol><result>" + E(m_header.m_resultLetter) +
                  "</result><title></title>";
  const auto T = [&](LONG id) { return E(Text(id)); };
  // A label followed by its value on the same line: a blank after its colon ("Datei: /tmp/a").
  const auto Label = [&](LONG id) {
    std::string text = T(id);
    if (!text.empty() && text.back() == ':') text += ' ';
    return text;
  };
  // Document chapter.
  x += "<chapter><caption>" + T(100) + "</caption><label>Marke1</label><text>";
  if (m_header.m_documentDescription.IsEmpty())
    x += "- " + Label(101) + E(m_header.GetFileDisplayName()) + kCrLf;
  else
    x += "- " + Label(100) + E(m_header.m_documentDescription) + kCrLf;
  if (!m_header.m_signatureDescription.IsEmpty()) {
    // Stays unescaped until its parts have been exchanged: the searches below compare plain text,
    // and the texts put in are escaped together with the rest.
    std::string description = Std(m_header.m_signatureDescription);
    for (const char* markText : {"Unterschrift:", "Zertifizierungsunterschrift:"}) {
      const size_t at = description.find(markText);
      if (at == std::string::npos) continue;
      // Drops everything up to and including the German mark and puts the report's own label
      // there: in an English report "Unterschrift:Feld" becomes "Signature: Feld". The search
      // respects case, so the first mark does not match inside "Zertifizierungsunterschrift:".
      description = Std(Text(141)) + description.substr(at + std::string(markText).size());
      break;
    }
    ReplaceAll(description, "Das Dokument wurde nach dem Unterschreiben geändert.", Std(Text(142)));
    x += "- " + T(136) + Escaped(description);
  }
  x += "</text></chapter>";
  // Environment chapter.
  x += "<chapter><caption>" + T(102) + " </caption><bookmark>" + T(102) + "</bookmark><text>";
  // The environment texts go by position: 0 is the time of the verification, 1 the reference time,
  // whose line is left out when it is empty, and 2 the account.
  x += "- " + T(138) + (templateMode ? "%VERIFICATIONTIME%" : E(m_environment.m_texts[0])) + kCrLf;
  if (!m_environment.m_texts[1].IsEmpty())
    x += "- " + T(139) + (templateMode ? "%VERIFICATIONREFERENCETIME%" : E(m_environment.m_texts[1])) + kCrLf;
  x += "- " + T(104) + E(m_environment.m_texts[2]) + "</text></chapter>";
  // Summary chapter.
  std::string summary;
  // A positive result fills only an empty summary, while a negative one overwrites it: positive,
  // negative, positive ends with text 107. "direct" changes nothing, so signatures that are all
  // "direct" give no summary line. The searched stems also occur in the English "positive" and
  // "negative".
  for (const CqemReportSignature& signature : m_signatures) {
    const std::string hash = Std(signature.m_hashResult);
    if (hash.find("positiv") != std::string::npos) {
      if (summary.empty()) summary = T(106);
    } else if (hash.find("negativ") != std::string::npos) {
      summary = T(107);
    } else if (hash != "direct") {
      summary = T(133);
    }
  }
  x += "<chapter><indent>50</indent><caption>" + T(105) + "</caption><text>";
  if (!summary.empty()) x += "- " + summary + kCrLf;
  x += kAttrInfo;
  x += "- " + E(m_header.m_summary1) + kCrLf;
  if (!m_header.m_summary2.IsEmpty()) x += "- " + E(m_header.m_summary2) + kCrLf;
  x += "</text></chapter>";
  // Signature heading.
  x += "<chapter><caption>" + T(108) + "</caption></chapter>";
  // Signature and certificate chapters.
  LONG n = 0;
  for (const CqemReportSignature& s : m_signatures) {
    ++n;
    const std::string mark = E(NumberMark(n, true));
    x += "<chapter><caption>" + T(109) + mark + ":</caption><bookmark>" + T(109) + mark +
         "</bookmark><indent>50</indent><text>";
    x += "- " + T(110) + E(s.m_signatory) + kCrLf;
    if (!s.m_restriction.IsEmpty()) x += "- " + T(145) + E(s.m_restriction) + kCrLf;
    // In template mode the mark is written even for a signature without a signing time; otherwise
    // an empty time gives the sentence of text 134.
    x += "- " + T(111) +
         (templateMode ? std::string("%SIGNINGTIME%") : s.m_signingTime.IsEmpty() ? T(134) : E(s.m_signingTime)) +
         kCrLf;
    x += "- " + T(112);
    if (s.m_qualification.IsEqualText("EUQC")) x += T(146);
    // Without a level the line says "unknown" and the details are not looked at. The second detail
    // appears only together with the first, on an indented continuation line.
    if (s.m_trustLevel.IsEmpty())
      x += T(137);
    else if (!s.m_trustDetail1.IsEmpty())
      x += E(s.m_trustLevel) + kCrLf + "   " + E(s.m_trustDetail1) + "; " + E(s.m_trustDetail2);
    else
      x += E(s.m_trustLevel);
    x += kCrLf;
    // Both parts are needed. The check also keeps an empty value from the loop below, which would
    // then write no piece and leave the line without its CR LF.
    if (!s.m_hashAlgorithm.IsEmpty() && !s.m_hashValue.IsEmpty()) {
      if (templateMode) {
        x += "- " + T(113) + "(%DATAHASHALG%): %DATAHASHVALUE%" + kCrLf;
      } else {
        x += "- " + T(113) + "(" + E(s.m_hashAlgorithm) + "): ";
        const std::string value = Std(s.m_hashValue);
        for (size_t at = 0; at < value.size(); at += kHashPiece) x += Escaped(value.substr(at, kHashPiece)) + kCrLf;
      }
    }
    // "direct" is a code word of the data and is not printed; text 147 explains the case to the
    // reader.
    x +=
        "- " + T(114) + (s.m_hashResult.IsEqualText("direct") ? T(147) : E(s.m_hashResult)) + kCrLf;
    x += "- " + E(LanguageText(4155)) + ": " + E(s.m_signatureCheck) + kCrLf;
    x += "- " + T(135) + (templateMode ? std::string("%SIGNATUREALG%") : E(s.m_signatureAlgorithm));
    x += s.m_keyLength.IsEmpty() ? std::string(kCrLf) : " (" + E(s.m_keyLength) + " Bit)" + kCrLf;
    if (s.m_timeStamp.m_bPresent) x += "- #LINK#" + E(s.m_timeStamp.m_label) + T(115) + kCrLf;
    if (s.m_attributeCertificate.m_bPresent) x += "- #LINK#" + E(s.m_attributeCertificate.m_label) + T(116) + kCrLf;
    x += "</text></chapter>";

    x += "<chapter><indent>50</indent><caption>" + T(117) + mark + ":</caption><bookmark>" + T(117) + mark +
         "</bookmark><text>";
    x += "- " + T(118) + E(s.m_issuer) + ", " + T(119) + " 0x" + E(s.m_serialNumber) + kCrLf;
    x += "- " + T(120) + E(s.m_validity1) + kCrLf;
    x += "- " + T(120) + E(s.m_validity2) + kCrLf;
    if (!s.m_certificateNote.IsEmpty()) x += "- " + E(s.m_certificateNote) + kCrLf;
    CqemCertificate certificate;
    // A signer certificate that does not decode costs only the attribute rows; the rest of the
    // chapter is still written.
    if (DecodedCertificate(s.m_signerCertificate, certificate)) {
      CqemStringTable rows;
      if (CqemSucceeded(certificate.ListAttributes(rows)) && rows.GetCount() > 0) {
        x += "- " + E(LanguageText(5224, "Hinweis zu Attributen")) + ":" + kCrLf;
        for (DWORD r = 0; r < rows.GetCount(); ++r) {
          const CqemString* name = rows.GetCell(r, 0);
          const CqemString* value = rows.GetCell(r, 1);
          std::string shown = value ? Std(*value) : std::string();
          // A line break inside a value would start a new report line, so "A", CR LF, "B" is shown
          // as "A, B".
          ReplaceAll(shown, "\r\n", ", ");
          x += "  " + (name ? E(*name) : std::string()) + ": " + Escaped(shown) + kCrLf;
        }
      }
    }
    if (!s.m_revocationTime.IsEmpty()) {
      CqemTime revoked;
      static_cast<void>(revoked.SetText(s.m_revocationTime.GetText()));
      std::string line = Std(LanguageText(4136));
      // Kind 0 marks a time that could be read from the stored text; otherwise that text is shown
      // as it is. The line is escaped after the insertion, so both parts are covered once.
      ReplaceAll(line, "%1", revoked.GetKind() == 0 ? TimeText(revoked) : Std(s.m_revocationTime));
      x += "- " + Escaped(line) + kCrLf;
      const CqemString after = LanguageText(4116);
      if (!after.IsEmpty()) x += "- " + E(after) + kCrLf;
    }
    if (s.m_ocsp.m_bPresent) x += "- #LINK#" + E(s.m_ocsp.m_label) + T(121) + kCrLf;
    x += "</text></chapter>";
  }
  // Collects evidence apart from x. The first loop adds each signature's time stamp chapter and
  // certificate attributes, the second the OCSP chapters, so every OCSP chapter comes after the
  // last time stamp chapter.
  CqemString evidence;
  n = 0;
  for (const CqemReportSignature& s : m_signatures) {
    ++n;
    static_cast<void>(WriteTimeStampChapter(n, s.m_timeStamp, evidence));
    // A temporary record, because WriteCertificateAttributes takes evidence and turns it away
    // without the present flag, the certificate kind or data.
    CqemReportEvidence certificate;
    certificate.m_bPresent = 1;
    certificate.m_lKind = kQemEvidenceCertificate;
    if (certificate.SetData(s.m_signerCertificate)) static_cast<void>(WriteCertificateAttributes(n, certificate, evidence));
  }
  n = 0;
  for (const CqemReportSignature& s : m_signatures) {
    ++n;
    if (s.m_ocsp.m_bPresent) static_cast<void>(WriteOcspChapter(n, s.m_ocsp, evidence));
  }
  x += Std(evidence);
  n = 0;
  for (const CqemReportSignature& s : m_signatures) {
    ++n;
    CqemString chapters;
    const bool written = WriteAttributeCertificateChapter(n, s.m_attributeCertificate, chapters);
    x += Std(chapters);
    const size_t at = x.find(kAttrInfo);
    if (at != std::string::npos) x.replace(at, std::string(kAttrInfo).size(), written ? "- " + T(122) + kCrLf : "");
  }
  // Without signatures the loop above does not run, and the placeholder would remain visible in
  // the summary.
  ReplaceAll(x, kAttrInfo, "");
  // An XML parser turns every CR LF into LF; as a character reference the CR survives.
  ReplaceAll(x, "\r", "&#13;");
  // Added after the CR replacement, so the end mark goes out exactly as its constant has it.
  x += "</protocol>";
  x += kQemProtocolEndMark;
  // The former XML is dropped only when the new text is complete, so an exception while building
  // leaves m_xml as it was.
  m_xml.Free();
  Append(m_xml, x);
}

// False means that nothing was appended: the evidence is absent, empty or of another kind, or n is
// negative. Once the chapter is open the result is true, even if the token cannot be read and only
// a status line is written.
bool CqemReportData::WriteTimeStampChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out) {
  if (!evidence.m_bPresent || evidence.m_lKind != kQemEvidenceTimeStamp || evidence.m_data.IsEmpty() || n < 0)
    return false;
  BeginEvidenceChapter(130, n, evidence, out);
  std::string text;
  CqemTimeStampToken token;
  if (Base64Bytes(evidence.m_data, token.m_image) && CqemSucceeded(token.Decode())) {
    CqemCertList anchors;
    static_cast<void>(LoadReportTrustAnchors(anchors));
    // The result of Verify is not looked at; the chapter shows the text of the token's report
    // instead, and an empty report leaves out both the status and the trust line.
    static_cast<void>(token.Verify(evidence.m_related1, 1, nullptr, &anchors));
    CqemString report;
    static_cast<void>(token.AppendReport(report));
    std::string check = Std(report);
    if (!check.empty()) {
      // Splits the trust line off by the word of the report's language. From "ok", CR LF,
      // "Vertrauensbasis: A", CR LF, trust gets "Vertrauensbasis: A" and check keeps "ok" with its
      // line break. If the word is missing or no CR follows it, check stays whole.
      const char* word = m_lLanguage == 1 ? "Trust basis" : m_lLanguage == 2 ? "base di fiducia" : "Vertrauensbasis";
      std::string trust;
      const size_t at = check.find(word);
      if (at != std::string::npos) {
        const size_t cr = check.find('\r', at);
        if (cr != std::string::npos) {
          trust = check.substr(at, cr - at);
          check.erase(at);
        }
      }
      // CR and LF each become a space, so the status stays on one line.
      for (char& c : check)
        if (c == '\r' || c == '\n') c = ' ';
      text += "- Status: " + Escaped(check) + kCrLf + "- " + Escaped(trust) + kCrLf;
    }
    CqemTime stamped;
    if (CqemSucceeded(token.GetTime(stamped))) text += "- " + E(Text(131)) + Escaped(TimeText(stamped)) + kCrLf;
    if (!token.m_signerCertDer.IsEmpty()) {
      // The issuer of the stamp is the holder of the token's signer certificate, hence number 102,
      // which the attribute certificate chapter uses for the subject.
      CqemString holder;
      if (CqemSucceeded(token.m_signerCert.BuildStatusText(102, holder)))
        text += "- " + E(Text(118)) + E(holder) + kCrLf;
    }
  } else {
    text += "- Status: " + E(LanguageText(5135)) + kCrLf;
  }
  Append(out, "<text>" + text + "</text></chapter>");
  return true;
}

bool CqemReportData::WriteOcspChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out) {
  if (!evidence.m_bPresent || evidence.m_lKind != kQemEvidenceOcsp || evidence.m_data.IsEmpty() || n < 0) return false;
  BeginEvidenceChapter(123, n, evidence, out);
  std::string text;
  CqemOcspResponse response;
  CqemString bytes;
  // The steps stop at the first failure, so Parse runs only on an image that was accepted. The
  // result is still true, as a chapter with a status line has been written.
  if (!Base64Bytes(evidence.m_data, bytes) || response.SetImage(bytes) != QEM_S_OK ||
      !CqemSucceeded(response.Parse())) {
    Append(out, "<text>- Status: " + E(LanguageText(4923)) + kCrLf + "</text></chapter>");
    return true;
  }
  CqemCertificate certificate;
  // m_related2 is the Base64 text of the certificate that the answer is checked for; if it is
  // missing or does not decode, no check is run.
  const bool haveCertificate = !evidence.m_related2.IsEmpty() && DecodedCertificate(evidence.m_related2, certificate);
  CqemCertList anchors;
  static_cast<void>(LoadReportTrustAnchors(anchors));
  CqemCertificate* issuer = nullptr;
  if (haveCertificate) {
    static_cast<void>(certificate.FindIssuers(&anchors));
    // Only the first issuer found is used; null stands for none and leads to the message about the
    // missing CA certificate below.
    issuer = certificate.m_issuers.GetAt(0);
  }
  CqemString report;
  if (haveCertificate && issuer)
    qem::validation::CheckOcspResponse(response, report, &certificate, issuer, nullptr, &anchors,
                                       nullptr, 0);
  std::string check = Std(report);
  // Empty when the check was not run or reported nothing. The text then gives the reason: a
  // certificate without an issuer is named together with the missing CA certificate, and without a
  // certificate its absence is stated. If both were there, only a line break follows.
  if (check.empty()) {
    check = Std(LanguageText(5191, "Keine Prüfung durchgeführt")) + ".";
    if (haveCertificate && issuer) {
      check += kCrLf;
    } else if (haveCertificate) {
      CqemString name;
      static_cast<void>(certificate.BuildStatusText(102, name));
      std::string shown = Std(name);
      ReplaceAll(shown, "\r\n", ",");
      check += std::string(kCrLf) + Std(LanguageText(5288, "Kein zugehöriges CA-Zertifikat gefunden.")) + kCrLf +
               Std(LanguageText(5102, "Zertifikat")) + ": " + shown + kCrLf;
    } else {
      check += std::string(kCrLf) + Std(LanguageText(5289, "Kein zugehöriges Zertifikat gefunden.")) + kCrLf;
    }
  } else {
    for (char& c : check)
      if (c == '\t') c = ' ';
    ReplaceAll(check, "\r\n\r\n", "\r\n");
  }
  std::string heading = Std(LanguageText(4956));
  ReplaceAll(heading, "Antwort Status", "Antwortstatus");
  CqemString checkText(check.c_str());
  const CqemCertificate* responder = response.m_pResponderCert;
  // A report that opens with the trust basis gets no heading. If the responder's certificate
  // carries the qualified policy or the QC compliance statement, one of them being enough,
  // "EU-QC-konform" is added. Only check is changed; checkText serves the comparison alone.
  if (!checkText.StartsWithNoCase("Vertrauensbasis:")) {
    text += "- " + Escaped(heading) + ": ";
  } else if (responder) {
    bool qualified = false;
    for (DWORD i = 0; i < responder->m_policies.GetCount(); ++i)
      if (const auto* policy = responder->m_policies.GetAt(i)) qualified |= CqemOidToId(policy->m_oid) == kIdQualifiedPolicy;
    for (DWORD i = 0; i < responder->m_qcStatements.GetCount(); ++i)
      if (const auto* statement = responder->m_qcStatements.GetAt(i)) qualified |= statement->GetId() == kIdQcCompliance;
    if (qualified) ReplaceAll(check, "Vertrauensbasis:", "- Vertrauensbasis: EU-QC-konform, ");
  }
  text += Escaped(check);
  // From here on each line brings its CR LF in front, so the last one, the certificate status,
  // ends without a line break.
  text += std::string(kCrLf) + "- " + E(LanguageText(4961)) + ": " + Escaped(TimeText(response.GetProducedAt()));
  text += std::string(kCrLf) + "- " + E(LanguageText(4974)) + ": " + Escaped(TimeText(CqemTime(response.m_thisUpdate)));
  // An algorithm id of 0 or below counts as not given, and its line is left out, here and in the
  // next two lines.
  if (response.m_lCertIdHashAlg > 0) text += std::string(kCrLf) + "- " + E(Text(143)) + Escaped(AlgorithmName(response.m_lCertIdHashAlg));
  if (response.m_lCertHashAlg > 0) text += std::string(kCrLf) + "- " + E(Text(144)) + Escaped(AlgorithmName(response.m_lCertHashAlg));
  if (response.m_lSignatureAlg > 0) text += std::string(kCrLf) + "- " + E(Text(135)) + Escaped(AlgorithmName(response.m_lSignatureAlg));
  std::string status;
  // The tag is a DER context tag: 128 plus the number of the choice, plus 32 in the constructed
  // form. Choice 0 is good, 1 revoked and 2 unknown, so 161 = 128 + 32 + 1 means revoked, the one
  // case with a time to insert. Any other tag gets the default text.
  switch (response.m_lCertStatusTag) {
    case 128:
    case 160:
      status = Std(LanguageText(4135));
      break;
    case 129:
    case 161:
      status = Std(LanguageText(4136));
      ReplaceAll(status, "%1", TimeText(response.m_revocationTime));
      break;
    case 130:
    case 162:
      status = Std(LanguageText(4138));
      break;
    default:
      status = Std(LanguageText(4139));
  }
  text += std::string(kCrLf) + "- " + E(LanguageText(4963)) + ": " + Escaped(status);
  Append(out, "<text>" + text + "</text></chapter>");
  return true;
}

// True means that at least one attribute line was written. A chapter can also have been written
// when the result is false.
bool CqemReportData::WriteAttributeCertificateChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out) {
  // Unlike the other evidence writers, this one empties its output first, even if it then returns
  // false, so a caller must not pass a buffer that still holds other chapters.
  out.Free();
  if (!evidence.m_bPresent || evidence.m_lKind != kQemEvidenceAttributeCertificate || evidence.m_data.IsEmpty() ||
      n < 0)
    return false;
  CqemString attributes;
  if (!Base64Bytes(evidence.m_data, attributes)) attributes.Free();
  bool wrote = false, decoded = false;
  CqemDerCursor cursor;
  // Looks for a SEQUENCE (0x30) of an OID (0x06) and a SET of values (0x31) and passes over
  // anything else. Each inner cursor starts at the content of the one around it, so the outer loop
  // goes on with the next sibling. The cursors mark places in attributes, which must not change
  // during the walk.
  while (cursor.ReadNext(attributes) >= 0) {
    if (cursor.m_lTag != 0x30) continue;
    CqemDerCursor inside;
    inside.SetToContent(cursor);
    CqemString oid;
    if (inside.ReadNext(attributes) != 0x06 || attributes.GetTlv(oid, inside) <= 0 ||
        CqemOidToId(oid) != kIdAttributeCertificate)
      continue;
    if (inside.ReadNext(attributes) != 0x31) continue;
    CqemDerCursor value;
    value.SetToContent(inside);
    while (value.ReadNext(attributes) >= 0) {
      CqemCertificate certificate;
      // A value that does not decode is passed over. If none can be read, decoded stays false and
      // the single chapter with text 140 is written below.
      if (attributes.GetTlv(certificate.m_der, value) <= 0 || !CqemSucceeded(certificate.Decode())) continue;
      decoded = true;
      BeginEvidenceChapter(124, n, evidence, out);
      // The heading chapter is closed at once and carries only caption, bookmark and label; the
      // general data and the attributes follow in two chapters of their own.
      Append(out, "</chapter>");
      std::string lines;
      CqemString holder, issuer;
      if (CqemSucceeded(certificate.BuildStatusText(102, holder)) && !holder.IsEmpty())
        lines += "- " + E(Text(127)) + E(holder) + kCrLf;
      if (CqemSucceeded(certificate.BuildStatusText(103, issuer)) && !issuer.IsEmpty())
        lines += "- " + E(Text(118)) + E(issuer) + kCrLf;
      if (certificate.m_notBefore.GetKind() == 0) lines += "- " + E(Text(128)) + Escaped(TimeText(certificate.m_notBefore)) + kCrLf;
      if (certificate.m_notAfter.GetKind() == 0) lines += "- " + E(Text(129)) + Escaped(TimeText(certificate.m_notAfter)) + kCrLf;
      Append(out, "<chapter><caption>" + E(Text(126)) + "</caption><indent>50</indent><text>" + lines + "</text></chapter>");
      std::string attributeLines;
      CqemStringTable rows;
      if (CqemSucceeded(certificate.ListAttributes(rows)))
        for (DWORD r = 0; r < rows.GetCount(); ++r) {
          const CqemString* name = rows.GetCell(r, 0);
          const CqemString* shown = rows.GetCell(r, 1);
          if (name && shown) attributeLines += "- " + E(*name) + ": " + E(*shown) + kCrLf;
        }
      if (!attributeLines.empty()) wrote = true;
      Append(out, "<chapter><caption>" + E(Text(132)) + "</caption><indent>50</indent><text>" + attributeLines +
                      "</text></chapter>");
    }
  }
  if (!decoded) {
    BeginEvidenceChapter(124, n, evidence, out);
    Append(out, "<text>- Status: " + E(Text(140)) + kCrLf + "</text></chapter>");
  }
  return wrote;
}

// n is only checked for being negative and does not appear in the lines. False covers evidence
// that is turned away, a certificate that cannot be read and one without a usable row.
bool CqemReportData::WriteCertificateAttributes(LONG n, const CqemReportEvidence& evidence, CqemString& out) {
  if (!evidence.m_bPresent || evidence.m_lKind != kQemEvidenceCertificate || evidence.m_data.IsEmpty() || n < 0)
    return false;
  CqemCertificate certificate;
  if (!DecodedCertificate(evidence.m_data, certificate)) return false;
  CqemStringTable rows;
  if (!CqemSucceeded(certificate.ListAttributes(rows))) return false;
  bool wrote = false;
  for (DWORD r = 0; r < rows.GetCount(); ++r) {
    const CqemString* name = rows.GetCell(r, 0);
    const CqemString* value = rows.GetCell(r, 1);
    if (!name || !value || value->IsEmpty()) continue;
    std::string shown = Std(*value);
    // Each CR and LF becomes a space, so a CR LF inside a value leaves two spaces, while the
    // signature's own chapter shows a comma there.
    for (char& c : shown)
      if (c == '\r' || c == '\n') c = ' ';
    Append(out, "- " + E(*name) + ": " + Escaped(shown) + kCrLf);
    wrote = true;
  }
  return wrote;
}
