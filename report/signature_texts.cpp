// The verification texts through the core's signature result.
#include "report/signature_texts.h"

#include <utility>

#include "core/cms/signed_data.h"
#include "core/signer/lent_signature_result.h"

// Collects the texts by counting from 0 through SignerCount inclusive, so two signers give three
// entries; a failed text still takes its place, keeping indexes aligned.
std::vector<CqemString> CqemBuildSignatureTexts(CqemSignedData& document, DWORD overallStatus) {
  std::vector<CqemString> texts;
  CqemLentSignatureResult lent(document, overallStatus);
  for (DWORD n = 0; n <= lent.SignerCount(); ++n) {
    CqemString text;
    static_cast<void>(lent.Text(n, text));
    texts.push_back(std::move(text));
  }
  return texts;
}
