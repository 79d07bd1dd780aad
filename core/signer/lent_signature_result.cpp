// CqemLentSignatureResult: a result that reads the document's signer records where they are.
#include "core/signer/lent_signature_result.h"

#include "core/base/result_codes.h"
#include "core/cms/signed_data.h"

CqemLentSignatureResult::CqemLentSignatureResult(const CqemSignedData& document, DWORD overall) {
  m_result.overallResult = overall;
  m_result.Borrow(document.m_signerInfos, document.m_certificates);
}

bool CqemLentSignatureResult::Text(DWORD n, CqemString& text) {
  text.Free();
  if (m_result.BuildReportText(n, text) == QEM_S_OK && !text.IsEmpty()) return true;
  text.Free();
  return false;
}
