// CqemLentSignatureResult: the document's signer records lent to a result and taken back.
#include "core/signer/lent_signature_result.h"

#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"

CqemLentSignatureResult::CqemLentSignatureResult(CqemSignedData& document, DWORD overall)
    : m_document(document) {
  m_result.overallResult = overall;
  for (DWORD i = 0; i < document.m_certificates.GetCount(); ++i)
    if (const CqemCertificate* certificate = document.m_certificates.GetAt(i))
      static_cast<void>(m_result.certificates.AddCopyUnique(*certificate));
  while (document.m_signerInfos.GetCount() > 0) {
    std::unique_ptr<CqemSignerInfo> signer;
    if (document.m_signerInfos.RemoveAt(0, &signer) != 1) break;
    static_cast<void>(m_result.signers.Add(std::move(signer)));
  }
}

CqemLentSignatureResult::~CqemLentSignatureResult() {
  while (m_result.signers.GetCount() > 0) {
    std::unique_ptr<CqemSignerInfo> signer;
    if (m_result.signers.RemoveAt(0, &signer) != 1) break;
    static_cast<void>(m_document.m_signerInfos.Add(std::move(signer)));
  }
}

bool CqemLentSignatureResult::Text(DWORD n, CqemString& text) {
  text.Free();
  if (m_result.BuildReportText(n, text) == QEM_S_OK && !text.IsEmpty()) return true;
  text.Free();
  return false;
}
