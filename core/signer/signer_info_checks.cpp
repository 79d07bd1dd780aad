// A CMS signer's time-stamp tokens and the moment its certificate is judged at.
#include "core/signer/signer_checks.h"

#include <memory>

#include "core/base/result_codes.h"
#include "core/cms/signer_info.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"

namespace qem::signer {

namespace {

// 1.2.840.113549.1.9.16.2.14 signatureTimeStampToken.
constexpr BYTE kTimeStampTokenOid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                       0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E};

// A token whose checks ran and passed.
constexpr DWORD kTokenFailures =
    CqemTimeStampToken::kNotUsable | CqemTimeStampToken::kImprintMismatch |
    CqemTimeStampToken::kSignatureInvalid | CqemTimeStampToken::kNoSignerCertificate |
    CqemTimeStampToken::kNoTimeStampingUsage | CqemTimeStampToken::kImprintNotComputed;

CqemString Oid(const BYTE* data, DWORD length) {
  CqemString s;
  (void)s.SetBytes(data, length);
  return s;
}

}  // namespace

CqemTimeStampTokenList& GetTimeStampTokens(CqemSignerInfo& signer) {
  std::shared_ptr<CqemTimeStampTokenList>& tokens = signer.m_timeStampTokens;
  if (!tokens) tokens = std::make_shared<CqemTimeStampTokenList>();
  if (tokens->GetCount() > 0) return *tokens;
  const CqemString oid = Oid(kTimeStampTokenOid, sizeof kTimeStampTokenOid);
  for (BOOL signedSet : {TRUE, FALSE}) {
    CqemString values;
    for (DWORD n = 0; signer.GetAttribute(signedSet, oid, values, n) == QEM_S_OK; ++n) {
      auto token = std::make_unique<CqemTimeStampToken>();
      token->m_image.MoveFrom(values);
      if (!CqemSucceeded(token->Decode()) || token->m_bKind == CqemTimeStampToken::kUnusable)
        continue;
      (void)tokens->AddUnique(std::move(token));
    }
  }
  return *tokens;
}

int ChooseCheckTime(CqemSignerInfo& signer, const CqemTime& explicitTime, CqemTime& out) {
  if (explicitTime.GetKind() == 0) {
    out = explicitTime;
    return 1;
  }
  out = CqemTime();
  const CqemTimeStampTokenList& tokens = GetTimeStampTokens(signer);
  for (DWORD i = 0; i < tokens.GetCount(); ++i) {
    const CqemTimeStampToken* token = tokens.GetAt(i);
    if (!token || token->m_bKind != CqemTimeStampToken::kTstInfo) continue;
    if (!(token->m_dwStatusBits & CqemTimeStampToken::kVerified) ||
        (token->m_dwStatusBits & kTokenFailures))
      continue;
    const CqemTime& time = token->m_tokenInfo.genTime;
    if (time.GetKind() == 0 && (out.GetKind() != 0 || time.IsEarlier(out))) out = time;
  }
  return out.GetKind() == 0 ? 2 : 0;
}

}  // namespace qem::signer
