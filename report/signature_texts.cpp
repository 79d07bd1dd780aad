// The verification texts through the core's signature result.
#include "report/signature_texts.h"

#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/signer/signature_result.h"

namespace {

class LentResult {
 public:
  LentResult(CqemSignedData& document, DWORD overall) : m_document(document) {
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
  ~LentResult() {
    while (m_result.signers.GetCount() > 0) {
      std::unique_ptr<CqemSignerInfo> signer;
      if (m_result.signers.RemoveAt(0, &signer) != 1) break;
      static_cast<void>(m_document.m_signerInfos.Add(std::move(signer)));
    }
  }
  LentResult(const LentResult&) = delete;
  LentResult& operator=(const LentResult&) = delete;

  CqemString Text(DWORD n) {
    CqemString text;
    if (m_result.BuildReportText(n, text) != QEM_S_OK) text.Free();
    return text;
  }
  DWORD Count() const noexcept { return m_result.signers.GetCount(); }

 private:
  CqemSignedData& m_document;
  CqemSignatureResult m_result;
};

}  // namespace

std::vector<CqemString> CqemBuildSignatureTexts(CqemSignedData& document, DWORD overallStatus) {
  std::vector<CqemString> texts;
  LentResult lent(document, overallStatus);
  for (DWORD n = 0; n <= lent.Count(); ++n) texts.push_back(lent.Text(n));
  return texts;
}
