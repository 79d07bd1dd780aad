// Certificate chain validation and the validity models. Here, not in core/cert, because a
// link's revocation check asks revocation lists and OCSP responders, whose own issuers are
// validated in turn.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;
class CqemCollection;
class CqemTime;

namespace qem::validation {

// Validates certificate at time (empty: now, written back) against the candidates and the
// trust anchors: issuers searched, trust levels merged, the chain checked link by link with
// revocation, the validity model applied. Returns m_dwStatusWord: 0xC0000000 invalid,
// 0x80000000 revocation status not established, 0x40000000 valid with a reservation, 0 valid;
// plus 0x08000000 without a trust anchor, plus 1. A checked object keeps its first result.
// crlCache may be null (one is made for the call); it is used when it is a CqemCrlCache, which
// a plain collection is not. Never throws.
DWORD VerifyCertificate(CqemCertificate& certificate, CqemTime* time, CqemCertList* candidates,
                        CqemCertList* anchors, int level, CqemCollection* crlCache,
                        ULONGLONG rolePath) noexcept;
// The certificate's links and, recursively, its issuers'; returns and keeps the result word.
DWORD CheckChain(CqemCertificate& certificate, CqemTime* time, CqemCertList* candidates,
                 CqemCertList* anchors, int level, CqemCollection* crlCache, ULONGLONG rolePath);
// The certificate against each direct issuer (entitlement, revocation); its own result word.
DWORD CheckLink(CqemCertificate& certificate, CqemTime* time, CqemCertList* candidates,
                CqemCertList* anchors, int level, CqemCollection* crlCache, ULONGLONG rolePath);
// The final step of VerifyCertificate: the pending model decision, then m_dwStatusWord.
DWORD ComputeStatus(CqemCertificate& certificate, CqemTime* time);

// Chain model: valid at time, and every issuer valid at the certificate's issuer check time
// (dateOfCertGen, else notBefore), recursively. Shell model: the certificate and every issuer
// valid at time. A recorded revocation counts as the policy says. 0x21000001 or 0xE100FFFF
// (also for an empty time or validity).
DWORD CheckValidityChainModel(CqemCertificate& certificate, const CqemTime* time);
DWORD CheckValidityShellModel(CqemCertificate& certificate, const CqemTime* time);
// Whether the model fails by the validity periods alone, whatever was revoked: the detail bits
// 0x10 (chain model) and 0x20 (shell model) tell an expiry, a revocation has bits of its own.
bool ExpiredInModel(const CqemCertificate& certificate, const CqemTime* time, bool chainModel);
// The dateOfCertGen when it reads as a time; else notBefore for a negative fallback
// (0x21000001), or the failed read's result.
DWORD GetIssuerCheckTime(const CqemCertificate& certificate, CqemTime* out, int fallback);
// Re-evaluates a verified certificate at another time (empty: now) from the stored findings:
// the status word, the detail word through detail.
DWORD StatusAt(CqemCertificate& certificate, DWORD* detail, const CqemTime* time);
// 0x21000001 when a recorded revocation does not invalidate the certificate under the policy's
// "FailOnRevocation" and "ReasonsNonFail", else 0xE100FFFF (also when unreadable).
DWORD CheckRevocationPolicy(const CqemCertificate& certificate, int atOrAfterRevocation);

}  // namespace qem::validation
