// A CMS signer's time-stamp tokens and the moment its certificate is judged at.
#include "core/signer/signer_checks.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"

namespace qem::signer {

namespace {

// 1.2.840.113549.1.9.16.2.14 signatureTimeStampToken.
constexpr BYTE kTimeStampTokenOid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                       0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E};

CqemString Oid(const BYTE* data, DWORD length) {
  CqemString s;
  (void)s.SetBytes(data, length);
  return s;
}

}  // namespace

// The list belongs to the signer record, and the reference is good while the record keeps it. Only
// a list with entries counts as filled: a signer without usable tokens has its attributes searched
// again on each call.
CqemTimeStampTokenList& GetTimeStampTokens(CqemSignerInfo& signer) {
  std::shared_ptr<CqemTimeStampTokenList>& tokens = signer.m_timeStampTokens;
  if (!tokens) tokens = std::make_shared<CqemTimeStampTokenList>();
  if (tokens->GetCount() > 0) return *tokens;
  const CqemString oid = Oid(kTimeStampTokenOid, sizeof kTimeStampTokenOid);
  // The signed set goes first because the property table numbers its token references in the same
  // order.
  for (BOOL signedSet : {TRUE, FALSE}) {
    CqemString values;
    for (DWORD n = 0; signer.GetAttribute(signedSet, oid, values, n) == QEM_S_OK; ++n) {
      auto token = std::make_unique<CqemTimeStampToken>();
      token->m_image.MoveFrom(values);
      // A token that cannot be used is skipped, but n still moves on, so the values after it are
      // reached.
      if (!CqemSucceeded(token->Decode()) || token->m_bKind == CqemTimeStampToken::kUnusable)
        continue;
      (void)tokens->AddUnique(std::move(token));
    }
  }
  return *tokens;
}

DWORD VerifyTimeStampTokens(CqemSignerInfo& signer, CqemCertList* candidates,
                            CqemCertList* anchors) {
  DWORD proven = 0;
  CqemTimeStampTokenList& tokens = GetTimeStampTokens(signer);
  for (DWORD i = 0; i < tokens.GetCount(); ++i) {
    CqemTimeStampToken* token = tokens.GetAt(i);
    if (!token) continue;
    // A token checked before keeps its first outcome, even if this call brings other candidates or
    // anchors.
    if (!(token->m_dwStatusBits & CqemTimeStampToken::kVerified)) {
      // The token adds its own certificates to the list it is given: the signer's chain is
      // not to be searched among them.
      CqemCertList copies;
      if (candidates)
        for (DWORD c = 0; c < candidates->GetCount(); ++c)
          if (const CqemCertificate* certificate = candidates->GetAt(c))
            if (copies.AddCopyUnique(*certificate) == QEM_E_MEMORY) throw std::bad_alloc();
      // A signature time stamp's imprint is over the signature value.
      static_cast<void>(token->Verify(signer.m_signature, 1, &copies, anchors));
    }
    // Counts tokens proven in earlier calls too, so a repeated call gives the same number.
    if (token->IsProven()) ++proven;
  }
  return proven;
}

// Kind 0 marks a valid time. With no explicit time and proven tokens of 10:00 and 09:00, out
// becomes 09:00 and the source is 2; an unproven token of 08:00 changes nothing.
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
    if (!token->IsProven()) continue;
    const CqemTime& time = token->m_tokenInfo.genTime;
    // The first proven time replaces the empty one whatever it is; after that only an earlier one
    // does.
    if (time.GetKind() == 0 && (out.GetKind() != 0 || time.IsEarlier(out))) out = time;
  }
  return out.GetKind() == 0 ? 2 : 0;
}

}  // namespace qem::signer
