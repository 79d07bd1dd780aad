// CqemLentSignatureResult: a signature result over a document's signer records, for its report
// texts.
#pragma once

#include "core/base/byte_string.h"
#include "core/signer/signature_result.h"
#include "platform/os/types.h"

class CqemSignedData;

// Lends the document's signer records and certificates to a result object for its texts: the
// result reads them where they are (nothing is moved or copied); the document outlives it.
class CqemLentSignatureResult final {
 public:
  CqemLentSignatureResult(const CqemSignedData& document, DWORD overall);
  CqemLentSignatureResult(const CqemLentSignatureResult&) = delete;
  CqemLentSignatureResult& operator=(const CqemLentSignatureResult&) = delete;

  // The report text n (0 the overview, n > 0 signer n - 1): true with a text, else false with
  // text empty.
  bool Text(DWORD n, CqemString& text);
  DWORD SignerCount() const noexcept { return m_result.GetSignerCount(); }

 private:
  CqemSignatureResult m_result;
};
