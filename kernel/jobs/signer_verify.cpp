// CqemSigner's verification half: the core library's signer-list checks in their order, the
// overall status they condense into, and the result items written into the job.
#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/der/time_value.h"
#include "core/ident/oid_text.h"
#include "core/protocol/xml_writer.h"
#include "core/signer/lent_signature_result.h"
#include "core/signer/signature_result.h"
#include "core/signer/signer_checks.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/job_write_batch.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/signer.h"
#include "report/report_ids.h"
#include "platform/contract/verify_codes.h"

namespace {

// Runs the signer checks over a signed document, condenses their outcome into one overall status
// and writes that status, the texts and the signers' details into the job. Verify has to come
// first: it stores m_dwOverallStatus, which BuildReportText and WriteResults read, and the signer
// records in m_signedData supply the per-signer items. An item of signer n is written under its
// base number plus n, counted from zero. NotLoaded instead leaves an empty document with a failed
// status. A failed item write is passed over and does not stop the others.
constexpr DWORD kFailedSummary = 0xC0000000u;
// This bit is taken over from the certificate check even when the summary already holds a failure.
constexpr DWORD kCertificateMark = 0x08000000u;
// Bounds the text arrays in WriteResults and the offset added to an item number. Signers beyond it
// still count in the overall status and in the reported number of signatures.
constexpr DWORD kMaxWrittenSigners = 16;

// Bit 0 of SetString: the bytes go as base64 text.
constexpr DWORD kBase64 = 1;

// The class of a status, its two top bits.
DWORD ClassOf(DWORD status) noexcept { return status >> 30; }

// Verify keeps its general failure status when the signers' combined status is one of these. Zero
// belongs here because it means that no signer gave a reason of its own.
bool IsAcceptedAsValid(DWORD status) noexcept {
  return status == 0 || status == QEM_S_VERIFY_VALID || status == QEM_S_VERIFY_VALID_NOTE ||
         status == QEM_W_VERIFY_NOT_ESTABLISHED || status == QEM_W_VERIFY_ALGORITHM_UNSUITABLE;
}

// The signers' combined status: the worst class, the first signer of that class; 0 when no
// signer has a status.
DWORD CombinedStatus(const CqemSignerInfoList& signers) noexcept {
  // With 0x21002FFF (class 0) first and 0xA1002006 (class 2) second, the second wins. The
  // comparison is strict, so a later signer of the same class does not displace an earlier one.
  DWORD combined = 0;
  for (DWORD i = 0; i < signers.GetCount(); ++i) {
    const CqemSignerInfo* signer = signers.GetSigner(i);
    // A missing record counts as a failed signer, so it cannot improve the result.
    const DWORD status = signer ? signer->GetStatus() : QEM_E_VERIFY_NOT_VALID;
    if (status == 0) continue;
    // The test for zero lets a first status of class 0 in, since its class is not greater than
    // that of the starting value.
    if (combined == 0 || ClassOf(status) > ClassOf(combined)) combined = status;
  }
  return combined;
}

// Translates a status into the two top bits of the class item. These are not the status's own top
// bits: a valid status with a note gives 0x40000000. Whatever is not listed, zero included, falls
// through to the failure value 0xC0000000.
DWORD ClassFlagsOf(DWORD status) noexcept {
  if (status == QEM_S_VERIFY_VALID) return 0;
  if (status == QEM_S_VERIFY_VALID_NOTE || status == QEM_W_VERIFY_ALGORITHM_UNSUITABLE)
    return 0x40000000u;
  if (status == QEM_W_VERIFY_NOT_ESTABLISHED) return 0x80000000u;
  return 0xC0000000u;
}

void WriteText(CqemWrapIqemJob& job, DWORD id, const CqemString& text) {
  static_cast<void>(job.SetString(id, text, 0));
}

// A time that cannot be formatted, or formats to nothing, leaves the item unwritten instead of
// writing an empty text.
void WriteTime(CqemWrapIqemJob& job, DWORD id, const CqemTime& time) {
  CqemString text;
  if (CqemSucceeded(time.Format(text, "")) && !text.IsEmpty()) WriteText(job, id, text);
}

void WriteStatusText(CqemWrapIqemJob& job, CqemCertificate& certificate, DWORD kind, DWORD id) {
  CqemString text;
  if (CqemSucceeded(certificate.BuildStatusText(kind, text)) && !text.IsEmpty())
    WriteText(job, id, text);
}

}  // namespace

// Both the digest and the signature pass run even if the first fails; the certificate and
// algorithm passes follow, and then the signers' statuses are combined. The result is returned and
// also kept in m_dwOverallStatus for the report. A document without signers skips all passes.
DWORD CqemSigner::Verify(LONG flags) {
  static_cast<void>(flags);  // the core passes take their flags from the installation
  CqemXmlWriter& protocol = CqemXmlWriter::Instance();
  protocol.OpenElement("SignedData", true);
  CqemSignedData& document = m_signedData;
  m_dwSignerCount = document.m_signerInfos.GetCount();
  m_dwCertificateSummary = 0;
  DWORD status = 0;
  if (m_dwSignerCount == 0) {
    status = QEM_E_VERIFY_NO_SIGNER;
  } else {
    // Declared outside the inner block because anchors may point to it until the last check has
    // run.
    CqemCertList installed;
    CqemCertList* anchors = m_pTrustAnchors;
    if (!anchors) {
      static_cast<void>(CqemInitTrustAnchors(installed, 0));
      anchors = &installed;
    }
    // The chains are searched among the anchors and the document's own certificates; the
    // document itself keeps only its own.
    CqemCertList candidates;
    // The document's certificates are added before the anchors. Empty list entries are skipped,
    // and the lists themselves stay unchanged because candidates receives copies.
    for (CqemCertList* list : {&document.m_certificates, anchors})
      for (DWORD i = 0; i < list->GetCount(); ++i)
        if (const CqemCertificate* certificate = list->GetAt(i))
          static_cast<void>(candidates.AddCopyUnique(*certificate));
    static_cast<void>(document.CollectSignerCertificates());
    if (!document.CheckMessageDigests()) {
      status = QEM_E_VERIFY_NOT_VALID;
      m_dwCertificateSummary = kFailedSummary;
    }
    // A signature failure sets the same values as a digest failure, so the two need no order of
    // precedence here.
    if (!document.VerifySignatures()) {
      status = QEM_E_VERIFY_NOT_VALID;
      m_dwCertificateSummary = kFailedSummary;
    }
    // A failure found here becomes the summary only if digests and signatures passed; otherwise
    // 0xC0000000 stays. The mark is added in either case, so a digest failure with the mark gives
    // 0xC8000000. With no failure and no mark the summary is still zero and becomes 1.
    const DWORD checked =
        qem::signer::CheckSignerCertificates(document.m_signerInfos, &candidates, anchors);
    if (!CqemSucceeded(checked) && m_dwCertificateSummary == 0) m_dwCertificateSummary = checked;
    m_dwCertificateSummary |= checked & kCertificateMark;
    if (m_dwCertificateSummary == 0) m_dwCertificateSummary = 1;
    // The suitabilities decide between 0x21002FFF and 0xA1002006 of every signer.
    m_dwListSummary = static_cast<DWORD>(document.CheckAlgorithms());
    // Has to follow CheckAlgorithms, which still changes the signers' statuses.
    const DWORD combined = CombinedStatus(document.m_signerInfos);
    // At this point status is zero or the general failure. A failure gives way to a more exact
    // reason from the signers, but never to an accepted status: if a digest pass failed and the
    // signers combine to QEM_S_VERIFY_VALID, the result remains QEM_E_VERIFY_NOT_VALID.
    if (status == 0)
      status = combined;
    else if (status == QEM_E_VERIFY_NOT_VALID && !IsAcceptedAsValid(combined))
      status = combined;
    // The combined status is already taken, so this pass and the two text passes below do not
    // alter the overall status.
    static_cast<void>(
        qem::signer::CheckOcspResponses(document.m_signerInfos, &candidates, anchors));
    static_cast<void>(
        qem::signer::BuildTimeStampValidityTexts(document.m_signerInfos, &candidates, anchors));
    static_cast<void>(
        qem::signer::BuildNowValidityTexts(document.m_signerInfos, &candidates, anchors));
  }
  // Nothing decided (signers without a certificate) must never read as class 00, "valid".
  if (status == 0) status = QEM_E_VERIFY_NOT_VALID;
  m_dwOverallStatus = status;
  protocol.WriteHexElement("VerificationResult", status);
  protocol.CloseElement("SignedData", true);
  return status;
}

// Drops the document and sets the failed status, so that results of an earlier document cannot be
// reported for this one. The return value is never a success code: success or zero in loaded
// becomes QEM_E_INVALID_PARAMETER, and a real error is passed on as it is.
DWORD CqemSigner::NotLoaded(DWORD loaded) {
  m_signedData.Clear();
  m_dwSignerCount = 0;
  m_dwOverallStatus = QEM_E_VERIFY_NOT_VALID;
  return CqemSucceeded(loaded) || loaded == 0 ? QEM_E_INVALID_PARAMETER : loaded;
}

// Number 0 is the text for the whole document and number 1 that of the first signer. A missing
// text gives 0, not an error code.
DWORD CqemSigner::BuildReportText(DWORD n, CqemString& out) {
  CqemLentSignatureResult lent(m_signedData, m_dwOverallStatus);
  return lent.Text(n, out) ? QEM_S_OK : 0;
}

// Returns QEM_S_OK whatever the single writes gave.
DWORD CqemSigner::WriteResults(CqemWrapIqemJob& job) {
  // Some forty items: one call to the job object instead of one each.
  CqemJobWriteBatch batch(job);
  CqemSignedData& document = m_signedData;
  const DWORD count = document.m_signerInfos.GetCount();
  static_cast<void>(job.SetNumber(kQemReportSignatureCount, static_cast<LONG>(count)));
  // The texts need the records in a result object; the items below read them afterwards.
  CqemString documentText;
  CqemString signerTexts[kMaxWrittenSigners];
  bool haveSignerText[kMaxWrittenSigners] = {};
  // With 20 signers the count item says 20, while details are written for the first 16.
  const DWORD written = count < kMaxWrittenSigners ? count : kMaxWrittenSigners;
  bool haveDocumentText;
  {
    // The inner block ends this object's life before the loop below reads the signer records.
    CqemLentSignatureResult lent(document, m_dwOverallStatus);
    haveDocumentText = lent.Text(0, documentText);
    // Signer texts are numbered from 1, the array from 0.
    for (DWORD n = 0; n < written; ++n) haveSignerText[n] = lent.Text(n + 1, signerTexts[n]);
  }
  if (haveDocumentText) WriteText(job, QEMJOB_NP_VERIFY_OVERALL_TEXT, documentText);
  static_cast<void>(job.SetNumber(kQemReportOverallStatus, static_cast<LONG>(m_dwOverallStatus)));

  for (DWORD n = 0; n < written; ++n) {
    CqemSignerInfo* signer = document.m_signerInfos.GetSigner(n);
    // The skipped signer's numbers stay unused; the later signers keep their own offsets.
    if (!signer) continue;
    if (haveSignerText[n]) {
      CqemAppendTimeStampLines(signerTexts[n], signer->m_timeStampValidityText);
      WriteText(job, kQemSigVerificationText + n, signerTexts[n]);
    }
    DWORD status = signer->GetStatus();
    // The class flags further down use the status as the checks left it, not the value replaced
    // below.
    const DWORD rawStatus = status;
    // A digest failure is named as such only when the digest algorithm has a positive id;
    // otherwise the general failure is reported. The signature status is treated likewise.
    if (status == QEM_E_VERIFY_DIGEST_FAILED && signer->m_lDigestAlgorithmId <= 0)
      status = QEM_E_VERIFY_NOT_VALID;
    if (status == QEM_E_VERIFY_SIGNATURE_FAILED && signer->m_lSignatureAlgorithmId <= 0)
      status = QEM_E_VERIFY_NOT_VALID;
    static_cast<void>(job.SetNumber(kQemSigStatus + n, static_cast<LONG>(status)));
    static_cast<void>(job.SetNumber(kQemSigDigestResult + n, signer->m_lDigestResult));
    static_cast<void>(job.SetNumber(kQemSigSignatureResult + n, signer->m_lSignatureResult));
    // The status supplies the two top bits and the certificate the other thirty. Certificate flags
    // 0xC8000001 with a valid status carrying a note give 0x48000001.
    const DWORD classFlags = ClassFlagsOf(rawStatus) | (signer->m_dwCertificateFlags & ~0xC0000000u);
    static_cast<void>(job.SetNumber(kQemSigClassFlags + n, static_cast<LONG>(classFlags)));
    // Taken from the stored signature value: 256 bytes give 2048.
    static_cast<void>(job.SetNumber(kQemSigSignatureBits + n,
                                    static_cast<LONG>(signer->m_signature.GetLength() * 8)));
    // The algorithm check's texts, as the signature's text gives them.
    WriteText(job, kQemSigDigestAlgorithm + n, signer->m_digestAlgorithmText.IsEmpty()
                                                   ? signer->m_catalogueDescription
                                                   : signer->m_digestAlgorithmText);
    WriteText(job, kQemSigSignatureAlgorithm + n, signer->m_signatureAlgorithmText.IsEmpty()
                                                      ? signer->m_catalogueVersion
                                                      : signer->m_signatureAlgorithmText);
    WriteText(job, kQemSigSuitableUntil + n, signer->m_suitableUntilText);
    static_cast<void>(
        job.SetNumber(kQemSigDigestSuitability + n, signer->m_lDigestAlgorithmSuitability));
    static_cast<void>(
        job.SetNumber(kQemSigSignatureSuitability + n, signer->m_lSignatureAlgorithmSuitability));
    CqemTime signingTime;
    if (CqemSucceeded(signer->GetSigningTime(signingTime)))
      WriteTime(job, kQemSigSigningTime + n, signingTime);
    CqemString digestOid, signatureOid;
    // Any result other than QEM_S_OK leaves both identifiers unwritten.
    if (signer->GetAlgorithmOids(digestOid, signatureOid, FALSE) == QEM_S_OK) {
      if (!digestOid.IsEmpty()) WriteText(job, kQemSigDigestOid + n, digestOid);
      if (!signatureOid.IsEmpty()) WriteText(job, kQemSigSignatureOid + n, signatureOid);
    }
    if (!signer->m_signedAttributes.IsEmpty())
      static_cast<void>(
          job.SetString(kQemSigSignedAttributes + n, signer->m_signedAttributes, kBase64));
    if (!signer->m_unsignedAttributes.IsEmpty())
      static_cast<void>(
          job.SetString(kQemSigUnsignedAttributes + n, signer->m_unsignedAttributes, kBase64));
    static_cast<void>(CqemWriteCertificateData(job, &signer->m_signerCertificate, n));
    // Only the first token is reported. Without a list, or with an empty one, a null pointer is
    // passed and no time stamp item is written.
    const CqemTimeStampTokenList* tokens = signer->m_timeStampTokens.get();
    CqemWriteTimeStampData(job, tokens && tokens->GetCount() ? tokens->GetAt(0) : nullptr, n);
  }
  return QEM_S_OK;
}

// The status bits are written for an unproven stamp too, so the report can still show its state.
void CqemWriteTimeStampData(CqemWrapIqemJob& job, const CqemTimeStampToken* token, DWORD n) {
  if (!token) return;
  static_cast<void>(job.SetNumber(kQemStampStatusBits + n, static_cast<LONG>(token->m_dwStatusBits)));
  CqemTime stamped;
  // A time the stamp did not prove is no time of the signature.
  if (token->IsProven() && CqemSucceeded(token->GetTime(stamped))) WriteTime(job, kQemStampTime + n, stamped);
}

// Appends the heading text 5415 and the lines indented by a tab. With "a\r\nb" the result ends in
// the heading, ":\r\n\ta\r\n\tb\r\n". Empty lines leave the text as it was, without a heading.
void CqemAppendTimeStampLines(CqemString& text, const CqemString& validityLines) {
  if (validityLines.IsEmpty()) return;
  if (text.GetLength() >= 2 && text.GetData()[text.GetLength() - 1] != '\n') text.Append("\r\n");
  text.AppendString(CqemKernelText(5415));
  text.Append(":\r\n\t");
  // The replacement works in place, so it needs a copy of the constant argument.
  CqemString lines(validityLines);
  static_cast<void>(lines.Replace("\r\n", "\r\n\t"));
  text.AppendString(lines);
  text.Append("\r\n");
}

// The argument base is the signer's index and is added to each item number. A missing certificate,
// or one without its encoding, writes nothing and is no error.
DWORD CqemWriteCertificateData(CqemWrapIqemJob& job, CqemCertificate* certificate, DWORD base) {
  if (!certificate || certificate->m_der.IsEmpty()) return QEM_S_OK;
  CqemCertificate& c = *certificate;
  static_cast<void>(job.SetString(kQemSigCertificate + base, c.m_der, kBase64));
  WriteStatusText(job, c, 1001, kQemSigCertificateName + base);
  // The flags go along only with a response, so they never stand in the job without the answer
  // they describe.
  if (!c.m_ocspResponse.IsEmpty()) {
    static_cast<void>(job.SetString(kQemSigOcspResponse + base, c.m_ocspResponse, kBase64));
    static_cast<void>(job.SetNumber(kQemSigOcspFlags + base, static_cast<LONG>(c.m_dwOcspFlags)));
    static_cast<void>(job.SetNumber(kQemSigOcspResponderFlags + base,
                                    static_cast<LONG>(c.m_dwOcspResponderFlags)));
  }
  WriteTime(job, kQemSigOcspProducedAt + base, c.m_ocspTime);
  WriteStatusText(job, c, 101, kQemSigCertificateText + base);
  static_cast<void>(
      job.SetNumber(kQemSigCertificateWord + base, static_cast<LONG>(c.m_dwStatusWord)));
  static_cast<void>(
      job.SetNumber(kQemSigCertificateDetail + base, static_cast<LONG>(c.m_dwDetailFlags)));
  static_cast<void>(
      job.SetNumber(kQemSigCertificateResult + base, static_cast<LONG>(c.m_dwResultWord)));
  WriteStatusText(job, c, 102, kQemSigHolder + base);
  WriteStatusText(job, c, 109, kQemSigSerial + base);
  WriteStatusText(job, c, 103, kQemSigIssuer + base);
  CqemString policies;
  // Joins the policies as dotted numbers, such as "1.2.3;1.2.4". An identifier that cannot be
  // converted is left out, and the separator is added only after earlier text, so no empty entry
  // arises.
  for (DWORD i = 0; i < c.m_policies.GetCount(); ++i) {
    const CqemOidItem* policy = c.m_policies.GetAt(i);
    CqemString dotted;
    if (!policy || CqemOidToText(policy->m_oid, dotted) != QEM_S_OK) continue;
    if (!policies.IsEmpty()) policies.AppendChar(';');
    policies.AppendString(dotted);
  }
  if (!policies.IsEmpty()) WriteText(job, kQemSigPolicies + base, policies);
  WriteTime(job, kQemSigValidFrom + base, c.m_notBefore);
  WriteTime(job, kQemSigValidUntil + base, c.m_notAfter);
  // The report reads the revocation time at its per-signature item and the first signature's
  // check time as the report's reference time; the reverse showed the check time as the
  // revocation date and a revocation date as the moment the report refers to.
  WriteTime(job, kQemSigRevocationTime + base, c.m_revocationTime);
  // Reason 0 is a value and is written; a negative one is not.
  if (c.m_revocationTime.GetKind() == 0 && c.m_lRevocationReason >= 0)
    static_cast<void>(job.SetNumber(kQemSigRevocationReason + base, c.m_lRevocationReason));
  WriteTime(job, kQemReportReferenceTime + base, c.m_checkTime);
  return QEM_S_OK;
}
