// CqemLentSignatureResult: a signature result over a document's signer records, for its report
// texts.
#pragma once

#include "core/base/byte_string.h"
#include "core/signer/signature_result.h"
#include "platform/os/types.h"

class CqemSignedData;

// Lends the document's signer records and a copy of its certificates to a result object and
// takes the records back when it goes, whatever happens in between.
class CqemLentSignatureResult final {
 public:
  CqemLentSignatureResult(CqemSignedData& document, DWORD overall);
  ~CqemLentSignatureResult();
  CqemLentSignatureResult(const CqemLentSignatureResult&) = delete;
  CqemLentSignatureResult& operator=(const CqemLentSignatureResult&) = delete;

  // The report text n (0 the overview, n > 0 signer n - 1): true with a text, else false with
  // text empty.
  bool Text(DWORD n, CqemString& text);
  DWORD SignerCount() const noexcept { return m_result.signers.GetCount(); }

 private:
  CqemSignedData& m_document;
  CqemSignatureResult m_result;
};
