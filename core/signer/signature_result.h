// CqemSignatureResult: the outcome of a CMS verification as the dialogs and reports read it.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cms/signer_info_list.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemSignerInfo;
class CqemStringTable;
class CqemTimeStampTokenList;

class CqemSignatureResult {
 public:
  CqemSignatureResult() = default;
  CqemSignatureResult(const CqemSignatureResult&) = delete;
  CqemSignatureResult& operator=(const CqemSignatureResult&) = delete;
  virtual ~CqemSignatureResult() = default;

  // Accessors by signer number (from 0); 0 or null when the signer cannot be fetched.
  DWORD GetSignerCount() const noexcept { return Signers().GetCount(); }
  CqemSignerInfo* GetSignerAt(DWORD n) const noexcept { return Signers().GetSigner(n); }
  // Looked up in certificates by the signer's issuer and serial number.
  CqemCertificate* GetSignerCertificate(DWORD n) const noexcept;
  DWORD GetTrustLevel(DWORD n, BYTE& level) const noexcept;
  // The signer's signingTime attribute: 0x21000001 with a valid time, else 0.
  DWORD GetSigningTime(DWORD n, CqemTime& time) const noexcept;
  DWORD GetSignerResults(DWORD n, LONG& digest, LONG& signature, DWORD& certificateFlags,
                         LONG& digestSuitability, LONG& signatureSuitability) const noexcept;
  DWORD GetSignerReport(DWORD n, CqemStringTable& rows) const noexcept;
  // The signer's own certificate record (empty until the signer's certificate was found).
  CqemCertificate* GetSignerCertificateRecord(DWORD n) const noexcept;
  // The signer's attribute certificates, time-stamp tokens and the last list (other values)
  // of its revocation-values record; null when the signer or the list cannot be had.
  CqemCertList* GetSignerCertList(DWORD n) const noexcept;
  CqemTimeStampTokenList* GetSignerEvidence(DWORD n) const noexcept;
  CqemStringTable* GetSignerRevocationList(DWORD n) const noexcept;
  DWORD GetSignature(DWORD n, CqemString& out) const noexcept;

  // Whether an algorithm of the signer is weak: the catalogue check found it unsuitable.
  static bool IsDigestAlgorithmWeak(const CqemSignerInfo& signer) noexcept;
  static bool IsSignatureAlgorithmWeak(const CqemSignerInfo& signer) noexcept;

  // Appends the report: n 0 the overview of all signers, n > 0 the details of signer n - 1.
  // 0x21000001; 0xE100F000 when the OID name file is needed and cannot be read.
  DWORD BuildReportText(DWORD n, CqemString& text);

  // Reads a document's signer records and certificates where they are, instead of the own
  // lists below, for as long as the result lives (the lists must outlive it; not owned).
  void Borrow(const CqemSignerInfoList& documentSigners, const CqemCertList& documentCertificates) noexcept {
    m_pSigners = &documentSigners;
    m_pCertificates = &documentCertificates;
  }
  // The lists the result reads: the borrowed ones, else its own.
  const CqemSignerInfoList& Signers() const noexcept { return m_pSigners ? *m_pSigners : signers; }
  const CqemCertList& Certificates() const noexcept {
    return m_pCertificates ? *m_pCertificates : certificates;
  }

  CqemCertList certificates;
  CqemSignerInfoList signers;
  LONG mode = 1;
  DWORD overallResult = 0;
  LONG detailResult = 1;

 private:
  CqemCertificate* CertificateOf(DWORD n) const noexcept;

  const CqemSignerInfoList* m_pSigners = nullptr;
  const CqemCertList* m_pCertificates = nullptr;
  DWORD BuildOverview(CqemString& text);
  DWORD BuildDetails(DWORD index, CqemString& text);
};
