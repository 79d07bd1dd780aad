// The signature records: from the kernel's verified CMS object, from the job object's single
// per-signature properties, and from the property list.
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/oid_item.h"
#include "core/cert/qc_statement.h"
#include "core/cms/signer_info.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/der/time_value.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/validation/ocsp_response_check.h"
#include "core/signer/signer_checks.h"
#include "platform/automation/variant.h"
#include "platform/contract/verify_codes.h"
#include "report/property_list.h"
#include "report/protocol_builder.h"
#include "report/report_data.h"
#include "report/report_ids.h"
#include "report/report_input.h"
#include "report/report_job.h"
#include "report/report_trust_anchors.h"
#include "report/signature_texts.h"

namespace {

// Turns signature data from three sources into CqemReportSignature records and appends them to
// pass.data, with one entry function per source. The functions share the pass: the header result,
// the job status, the running evidence counter and the first signatory. The kernel and job object
// paths take an overall status, translate it into the header result, loop over the signers and
// finish with EndOfPass. Within that loop OcspStatusRule may raise the job status, so later
// signers and EndOfPass see the changed value. The property list path only fills records and
// leaves the job status alone.
constexpr const char* kSigningTimeOid = "1.2.840.113549.1.9.5";
constexpr const char* kQualifiedPolicyOid = "1.3.36.8.1.1";
constexpr const char* kQcComplianceOid = "0.4.0.1862.1.1";

// The conversion result is dropped, so callers receive whatever CqemOidFromText left in the
// string; the value is meant for IsEqual against stored OIDs and for attribute lookup, not for
// display.
CqemString OidElement(const char* dotted) {
  CqemString oid;
  static_cast<void>(CqemOidFromText(CqemString(dotted), oid, 1));
  return oid;
}

CqemString Base64(const CqemString& bytes) {
  CqemString text;
  static_cast<void>(text.Base64Encode(bytes));
  return text;
}

// Passes null to Format where Shown passes an empty string. This form goes to
// AdjustRevocationStatus and into m_revocationTime, while Shown supplies m_signingTime, so the two
// are not interchangeable.
CqemString Compact(const CqemTime& time) {
  CqemString text;
  static_cast<void>(time.Format(text, nullptr));
  return text;
}

CqemString Shown(const CqemTime& time) {
  CqemString text;
  static_cast<void>(time.Format(text, ""));
  return text;
}

// Marks one piece of evidence as present and gives it the next label. The counter belongs to the
// pass, not to the signature: if it stands at 4, this evidence becomes "marke4" and the next one,
// even of another signer, "marke5". Call it only for evidence that is kept, or the numbering gets
// gaps.
void Label(CqemReportPass& pass, CqemReportEvidence& evidence, LONG kind) {
  evidence.m_label.SetText(("marke" + std::to_string(pass.evidenceCounter++)).c_str());
  evidence.m_bPresent = 1;
  evidence.m_lKind = kind;
}

// One match is enough, either the policy OID among the certificate policies or the compliance OID
// among the QC statements. Null list entries are skipped, and empty lists give false.
bool IsQualified(const CqemCertificate& certificate) {
  const CqemString policy = OidElement(kQualifiedPolicyOid), statement = OidElement(kQcComplianceOid);
  for (DWORD i = 0; i < certificate.m_policies.GetCount(); ++i)
    if (const CqemOidItem* item = certificate.m_policies.GetAt(i); item && item->m_oid.IsEqual(policy)) return true;
  for (DWORD i = 0; i < certificate.m_qcStatements.GetCount(); ++i)
    if (const CqemQcStatement* item = certificate.m_qcStatements.GetAt(i); item && item->m_oid.IsEqual(statement))
      return true;
  return false;
}

// The digest fields of a signer info.
void DigestFields(const CqemSignerInfo& signer, CqemReportSignature& record) {
  CqemString digest, name;
  // Without a readable message digest the hash value stays empty, but the algorithm names below
  // are still filled.
  if (signer.GetMessageDigest(digest) == QEM_S_OK) static_cast<void>(digest.ToHex(2, record.m_hashValue));
  record.m_hashAlgorithm = signer.m_digestAlgorithmText;
  // The text already held by the signer info wins; the name is looked up from the encoded
  // algorithm only when that text is empty.
  if (record.m_hashAlgorithm.IsEmpty()) {
    static_cast<void>(CqemOidName(signer.m_digestAlgorithmDer, 1, name));
    record.m_hashAlgorithm = name;
  }
  record.m_signatureAlgorithm = signer.m_signatureAlgorithmText;
  if (record.m_signatureAlgorithm.IsEmpty()) {
    // The buffer may still hold the digest algorithm's name; freeing it keeps that name from
    // appearing as the signature algorithm if the lookup writes nothing.
    name.Free();
    static_cast<void>(CqemOidName(signer.m_signatureAlgorithmDer, 1, name));
    record.m_signatureAlgorithm = name;
  }
}

// The OCSP status rule: a valid answer of a trusted responder under validation mode "OCSP".
void OcspStatusRule(CqemReportPass& pass, const CqemOcspResponse& answer, DWORD ruled) {
  const CqemCertificate* responder = answer.m_pResponderCert;
  if (!pass.validationMode.IsEqualText("OCSP") || ruled != QEM_S_VERIFY_VALID || !responder ||
      responder->m_bTrustLevel == 0)
    return;
  // Only these two statuses can be raised to valid. Any other status, such as an error, stays as
  // it is even when the OCSP answer is good.
  if (pass.job.m_dwStatus != QEM_W_VERIFY_NOT_ESTABLISHED &&
      pass.job.m_dwStatus != QEM_S_VERIFY_VALID_NOTE)
    return;
  pass.header.SetResult(0, pass.input.Text(4099));
  pass.job.m_dwStatus = QEM_S_VERIFY_VALID;
}

// Runs after the last signer because it judges the status as OcspStatusRule left it. Its SetResult
// calls come after those made in the loop, so a raised status flag can replace the result 0 set
// there with result 2. When no overall status was translated, the header stays untouched.
void EndOfPass(CqemReportPass& pass, bool resultKnown, bool statusFlag, bool qualifiedSeen) {
  if (!resultKnown) return;
  const DWORD status = pass.job.m_dwStatus;
  if (statusFlag && (status == QEM_S_VERIFY_VALID || status == QEM_S_VERIFY_VALID_NOTE))
    pass.header.SetResult(2, pass.input.Text(4103));
  // Applies only if not one signer carried the qualified mark; a single marked certificate
  // suppresses this text for the whole report. The result joins texts 4103 and 4104 with a line
  // break.
  if (!qualifiedSeen && status == QEM_W_VERIFY_NOT_ESTABLISHED) {
    CqemString text = pass.input.Text(4103);
    text.Append("\r\n");
    text.AppendString(pass.input.Text(4104));
    pass.header.SetResult(2, text);
  }
}

}  // namespace

void CqemAddSignerRecords(CqemReportPass& pass) {
  const CqemReportSignerSource& verified = *pass.job.m_signatureResult;
  CqemSignedData& document = *verified.signedData;
  pass.job.m_dwStatus = verified.overallStatus;
  pass.job.m_dwSignerCount = document.m_signerInfos.GetCount();
  const bool resultKnown = pass.input.ResultFromStatus(pass.job.m_dwStatus, pass.header);
  // Either of the top two bits sets the flag: 0x80000000 and 0x40000000 do, 0x3FFFFFFF does not.
  const bool statusFlag = (verified.certificateSummary & 0xC0000000u) != 0;
  bool qualifiedSeen = false;
  // Built once before the loop, since one call yields the texts of all signers. Entry 0 is the
  // overview, so signer n uses entry n + 1.
  const std::vector<CqemString> texts = CqemBuildSignatureTexts(document, verified.overallStatus);
  const CqemString signingTimeOid = OidElement(kSigningTimeOid);

  for (DWORD n = 0; n < pass.job.m_dwSignerCount; ++n) {
    CqemSignerInfo* signer = document.m_signerInfos.GetSigner(n);
    // A missing signer gets no record, but n still advances, so the text index stays matched to
    // the signer.
    if (!signer) continue;
    CqemReportSignature record;
    CqemTime signingTime;
    if (signer->GetSigningTime(signingTime) != QEM_S_OK || signingTime.GetKind() != 0) {
      CqemString values;
      // Starts again from a fresh time so that nothing from the failed attempt survives, then
      // tries to read the time from the raw attribute value. If that fails too, the empty time is
      // what gets formatted.
      signingTime = CqemTime();
      if (signer->GetAttribute(FALSE, signingTimeOid, values) == QEM_S_OK) static_cast<void>(signingTime.ReadDer(values));
    }
    record.m_signingTime = Shown(signingTime);
    const CqemString compactSigning = Compact(signingTime);
    // Without signed attributes a CMS signature covers the content directly, and there is no
    // separate message digest attribute to compare.
    if (signer->m_signedAttributes.IsEmpty()) record.m_hashResult.SetText("direct");
    DigestFields(*signer, record);
    record.m_trustDetail1 = signer->m_catalogueDescription;
    record.m_trustDetail2 = signer->m_catalogueVersion;
    static_cast<void>(CqemReportInput::GetRestriction(*signer, record.m_restriction));

    CqemCertificate& certificate = signer->m_signerCertificate;
    if (certificate.m_dwStatusWord & kQemCertificateQualifiedMark) qualifiedSeen = true;
    record.m_signerCertificate = Base64(certificate.m_der);
    static_cast<void>(certificate.BuildStatusText(102, record.m_signatory));
    // Keeps the first non-empty signatory of the pass; later signers do not overwrite it.
    if (pass.firstSignatory.IsEmpty()) pass.firstSignatory = record.m_signatory;
    static_cast<void>(certificate.BuildStatusText(103, record.m_issuer));
    static_cast<void>(certificate.BuildStatusText(109, record.m_serialNumber));
    if (IsQualified(certificate)) record.m_qualification.SetText("EUQC");
    static_cast<void>(CqemReportInput::GetKeyLength(certificate.m_subjectPublicKeyInfo, record));
    // A time whose kind is not 0 is treated as unset and handed on as an empty string rather than
    // being formatted.
    const CqemString producedAt = certificate.m_ocspTime.GetKind() == 0 ? Compact(certificate.m_ocspTime) : CqemString();
    if (certificate.m_revocationTime.GetKind() == 0) record.m_revocationTime = Compact(certificate.m_revocationTime);
    CqemString description;
    if (CqemSucceeded(certificate.BuildStatusText(101, description)))
      static_cast<void>(CqemReportInput::ParseValidity(description, record));
    // The bounds test guards against fewer texts than signers, and an empty text means none could
    // be built; in both cases the fields parsed from it keep their earlier values.
    if (n + 1 < texts.size() && !texts[n + 1].IsEmpty())
      static_cast<void>(pass.input.ParseSignatureText(texts[n + 1], resultKnown, pass.header, record));

    if (!certificate.m_ocspResponse.IsEmpty()) {
      CqemOcspResponse answer;
      CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
      // An answer that cannot be read or parsed, or a certificate without an issuer, leaves no
      // OCSP evidence and no status adjustment for this signer.
      if (answer.SetImage(certificate.m_ocspResponse) == QEM_S_OK && CqemSucceeded(answer.Parse()) && issuer) {
        CqemCertList anchors;
        static_cast<void>(LoadReportTrustAnchors(anchors));
        // The check receives a copy, so flags it might set do not reach the signer's certificate,
        // whose OCSP flags are read further down. Its return value is not used; OcspStatusRule
        // looks at the responder held by the answer instead.
        CqemCertificate copy(certificate);
        CqemString finding;
        qem::validation::CheckOcspResponse(answer, finding, &copy, issuer, nullptr, &anchors,
                                           nullptr, 0);
        Label(pass, record.m_ocsp, kQemEvidenceOcsp);
        // Prefers the inner basic response and falls back to the complete stored response when
        // that is empty.
        static_cast<void>(record.m_ocsp.SetData(Base64(answer.m_basicResponse.IsEmpty() ? certificate.m_ocspResponse
                                                                                         : answer.m_basicResponse)));
        record.m_ocsp.m_related2 = record.m_signerCertificate;
        const DWORD ruled = pass.input.AdjustRevocationStatus(&certificate.m_revocationTime, producedAt, compactSigning,
                                                              certificate.m_dwOcspFlags, certificate.m_dwOcspResponderFlags,
                                                              pass.job.m_dwStatus, pass.header);
        OcspStatusRule(pass, answer, ruled);
      }
    }
    CqemTimeStampTokenList& tokens = qem::signer::GetTimeStampTokens(*signer);
    // Only the first token becomes evidence, even when the signer carries several.
    if (tokens.GetCount() > 0 && tokens.GetAt(0)) {
      Label(pass, record.m_timeStamp, kQemEvidenceTimeStamp);
      static_cast<void>(record.m_timeStamp.SetData(Base64(tokens.GetAt(0)->m_image)));
      record.m_timeStamp.m_related1 = signer->m_signature;
    }
    if (CqemReportInput::HasAttribute1042(signer->m_signedAttributes)) {
      Label(pass, record.m_attributeCertificate, kQemEvidenceAttributeCertificate);
      // The evidence holds the complete signed attributes, not just the attribute that
      // HasAttribute1042 found.
      static_cast<void>(record.m_attributeCertificate.SetData(Base64(signer->m_signedAttributes)));
    }
    pass.data.AddSignature(record);
  }
  EndOfPass(pass, resultKnown, statusFlag, qualifiedSeen);
}

void CqemAddPropertyRecords(CqemReportPass& pass) {
  CqemReportJob& job = pass.job;
  const CqemReportJobObject& object = job.m_job;
  LONG count = 0;
  // If the count property cannot be read, the signer count already in the job remains in force.
  if (object.ReadNumber(kQemReportSignatureCount, count)) job.m_dwSignerCount = static_cast<DWORD>(count);
  // Stays 0 when no signature file is named, which is no error code. That is why the loop also
  // tests the file name before asking for a signer.
  DWORD loaded = 0;
  const CqemString& signatureFile = *job.Item(kQemReportSignatureFileItem);
  if (!signatureFile.IsEmpty()) loaded = job.m_signatureObject.LoadSignature(signatureFile);
  bool resultKnown = false, statusFlag = false, qualifiedSeen = false;
  LONG overall = 0;
  // Without this property the job keeps its earlier status, resultKnown stays false and EndOfPass
  // changes nothing.
  if (object.ReadNumber(kQemReportOverallStatus, overall)) {
    job.m_dwStatus = static_cast<DWORD>(overall);
    resultKnown = pass.input.ResultFromStatus(job.m_dwStatus, pass.header);
  }
  for (DWORD n = 0; n < job.m_dwSignerCount; ++n) {
    CqemReportSignature record;
    CqemSignerInfo* signer = nullptr;
    if (!CqemIsErrorCode(loaded) && !signatureFile.IsEmpty()) {
      signer = job.m_signatureObject.m_signedData.m_signerInfos.GetSigner(n);
      if (signer) DigestFields(*signer, record);
    }
    LONG word = 0;
    // Per-signature properties are addressed as base identifier plus zero-based index, so the
    // third signature's holder is kQemSigHolder + 2.
    if (object.ReadNumber(kQemSigCertificateWord + n, word) && (static_cast<DWORD>(word) & kQemCertificateQualifiedMark))
      qualifiedSeen = true;
    for (const DWORD base : {kQemSigDigestSuitability, kQemSigSignatureSuitability})
      if (object.ReadNumber(base + n, word) && word < 0) statusFlag = true;
    CqemString text, compactSigning;
    if (object.ReadText(kQemSigSigningTime + n, text)) {
      CqemTime time;
      static_cast<void>(time.SetText(text.GetText()));
      record.m_signingTime = Shown(time);
      compactSigning = Compact(time);
    }
    CqemCertificate certificate;
    bool haveCertificate = false;
    if (object.ReadText(kQemSigCertificate + n, record.m_signerCertificate)) {
      CqemString source(record.m_signerCertificate);
      certificate.m_der = source;
      // A failed decode still leaves the certificate text in the record, but gives no key length
      // and rules out the OCSP check below.
      haveCertificate = CqemSucceeded(certificate.Decode());
      if (haveCertificate) static_cast<void>(CqemReportInput::GetKeyLength(certificate.m_subjectPublicKeyInfo, record));
    }
    std::unique_ptr<CqemOcspResponse> answer;
    if (object.ReadText(kQemSigOcspResponse + n, text)) {
      // The response is recorded as evidence before it is decoded, so an unreadable one still
      // appears in the report; the kernel path records it only after parsing.
      Label(pass, record.m_ocsp, kQemEvidenceOcsp);
      static_cast<void>(record.m_ocsp.SetData(text));
      record.m_ocsp.m_related2 = record.m_signerCertificate;
      CqemString bytes, source(text);
      auto decoded = std::make_unique<CqemOcspResponse>();
      if (bytes.Base64Decode(source) == 1 && decoded->SetImage(bytes) == QEM_S_OK && CqemSucceeded(decoded->Parse()) &&
          haveCertificate && certificate.m_issuers.GetAt(0)) {
        CqemCertList anchors;
        static_cast<void>(LoadReportTrustAnchors(anchors));
        CqemString finding;
        qem::validation::CheckOcspResponse(*decoded, finding, &certificate,
                                           certificate.m_issuers.GetAt(0), nullptr, &anchors,
                                           nullptr, 0);
        // Set only once the response has been decoded and parsed and the certificate has an
        // issuer. A non-null answer therefore means that the check has run.
        answer = std::move(decoded);
      }
    }
    CqemString producedAt;
    static_cast<void>(object.ReadText(kQemSigOcspProducedAt + n, producedAt));
    LONG flags = 0, furtherFlags = 0;
    // The OCSP flags count only together with a checked answer; without one they are forced to 0,
    // whatever the property says.
    if (!(object.ReadNumber(kQemSigOcspFlags + n, flags) && answer)) flags = 0;
    if (!object.ReadNumber(kQemSigOcspResponderFlags + n, furtherFlags)) furtherFlags = 0;
    // Unlike in the kernel path, this runs for each signature, even without an OCSP response.
    // There is no revocation time object here, hence the null.
    const DWORD ruled = pass.input.AdjustRevocationStatus(nullptr, producedAt, compactSigning, static_cast<DWORD>(flags),
                                                          static_cast<DWORD>(furtherFlags), job.m_dwStatus, pass.header);
    if (answer) OcspStatusRule(pass, *answer, ruled);
    static_cast<void>(object.ReadText(kQemSigRevocationTime + n, record.m_revocationTime));
    static_cast<void>(object.ReadText(kQemSigHolder + n, record.m_signatory));
    static_cast<void>(object.ReadText(kQemSigIssuer + n, record.m_issuer));
    static_cast<void>(object.ReadText(kQemSigSerial + n, record.m_serialNumber));
    if (object.ReadText(kQemSigVerificationText + n, text))
      static_cast<void>(pass.input.ParseSignatureText(text, resultKnown, pass.header, record));
    if (object.ReadText(kQemSigCertificateText + n, text)) static_cast<void>(CqemReportInput::ParseValidity(text, record));
    // Time stamps come from the loaded signature file, so without a signer from it the record has
    // none, even if the other properties are complete.
    if (signer) {
      CqemTimeStampTokenList& tokens = qem::signer::GetTimeStampTokens(*signer);
      if (tokens.GetCount() > 0 && tokens.GetAt(0)) {
        Label(pass, record.m_timeStamp, kQemEvidenceTimeStamp);
        static_cast<void>(record.m_timeStamp.SetData(Base64(tokens.GetAt(0)->m_image)));
        record.m_timeStamp.m_related1 = signer->m_signature;
      }
    }
    if (object.ReadText(kQemSigSignedAttributes + n, text)) {
      CqemString attributes, source(text);
      // The decoded bytes serve only for the attribute test; the evidence stores the original
      // Base64 text.
      if (attributes.Base64Decode(source) == 1 && CqemReportInput::HasAttribute1042(attributes)) {
        Label(pass, record.m_attributeCertificate, kQemEvidenceAttributeCertificate);
        static_cast<void>(record.m_attributeCertificate.SetData(text));
      }
    }
    // Placed after the holder property and the verification text have been read, since m_signatory
    // is empty until then.
    if (pass.firstSignatory.IsEmpty()) pass.firstSignatory = record.m_signatory;
    pass.data.AddSignature(record);
  }
  EndOfPass(pass, resultKnown, statusFlag, qualifiedSeen);
}

// Does nothing without a signature count. It reads neither OCSP nor time stamp data and does not
// call EndOfPass.
void CqemAddPropertyListRecords(CqemReportPass& pass, const CqemPropertyList& list) {
  const CqemPropertyEntry* counted = list.Find(kQemReportSignatureCount);
  if (!counted) return;
  // The count must be a number: a text or an object names no signatures.
  VARIANT number;
  VariantInit(&number);
  const VARTYPE type = counted->value.vt;
  const bool numeric = type == VT_I1 || type == VT_I2 || type == VT_I4 || type == VT_UI1 || type == VT_UI2 ||
                       type == VT_UI4 || type == VT_INT || type == VT_UINT;
  // VariantChangeType alone would also turn the text "3" into 3, so the type is tested first. The
  // result is a plain VT_I4 that owns no memory and needs no clearing.
  if (!numeric || VariantChangeType(&number, const_cast<VARIANT*>(&counted->value), 0, VT_I4) != S_OK) return;
  const LONG count = number.lVal;
  // The signed counter makes a negative count produce no passes.
  for (LONG n = 0; n < count; ++n) {
    const DWORD i = static_cast<DWORD>(n);
    CqemReportSignature record;
    CqemString text;
    // A signature the list holds nothing of gets no record.
    bool any = false;
    // These are the eight properties read below; a property added there must be added here too, or
    // a signature holding only that one is dropped. Presence is enough, so an entry that is not
    // text still yields a record.
    for (const DWORD base : {kQemSigSigningTime, kQemSigCertificate, kQemSigRevocationTime, kQemSigHolder, kQemSigIssuer,
                             kQemSigSerial, kQemSigVerificationText, kQemSigCertificateText})
      any |= list.Find(base + i) != nullptr;
    // Indexes are not closed up: with a count of 3 and nothing for index 1, records arise for 0
    // and 2.
    if (!any) continue;
    if (list.Text(kQemSigSigningTime + i, text)) {
      CqemTime time;
      static_cast<void>(time.SetText(text.GetText()));
      record.m_signingTime = Shown(time);
    }
    if (list.Text(kQemSigCertificate + i, record.m_signerCertificate)) {
      CqemCertificate certificate;
      certificate.m_der = record.m_signerCertificate;
      if (CqemSucceeded(certificate.Decode()))
        static_cast<void>(CqemReportInput::GetKeyLength(certificate.m_subjectPublicKeyInfo, record));
    }
    static_cast<void>(list.Text(kQemSigRevocationTime + i, record.m_revocationTime));
    static_cast<void>(list.Text(kQemSigHolder + i, record.m_signatory));
    static_cast<void>(list.Text(kQemSigIssuer + i, record.m_issuer));
    static_cast<void>(list.Text(kQemSigSerial + i, record.m_serialNumber));
    // No overall status is read from the list, so the result is passed as not known.
    if (list.Text(kQemSigVerificationText + i, text))
      static_cast<void>(pass.input.ParseSignatureText(text, false, pass.header, record));
    if (list.Text(kQemSigCertificateText + i, text)) static_cast<void>(CqemReportInput::ParseValidity(text, record));
    pass.data.AddSignature(record);
  }
}
