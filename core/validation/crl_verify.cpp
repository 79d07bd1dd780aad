// The verification of a revocation list with the chain validation of its issuers (RFC 5280
// 6.3.3 (f)); here because that validation asks revocation lists in turn.
#include "core/validation/crl_verify.h"

#include "core/revocation/crl.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/base/der_cursor.h"
#include "core/ident/suite_ids.h"
#include "core/protocol/protocol_section.h"
#include "core/revocation/crl_cache.h"
#include "core/validation/chain_validation.h"
#include "core/der/der_tags.h"
#include "platform/contract/verify_codes.h"

namespace {


// ORed onto a result that starts at 1, so a failed list ends as 0x80000001: bit 0 says that a
// verdict exists, the top bit that it is negative.
constexpr DWORD kInvalid = 0x80000000u;
// Answer of Verify for a list whose own verification is under way: not established.

}  // namespace

DWORD qem::validation::VerifyCrl(CqemCrl& crl, int requireVersion2, CqemCertList* candidates,
                                 CqemCertList* anchors, CqemCollection* collection, int caRole,
                                 ULONGLONG rolePath) noexcept {
  if ((crl.m_dwStatusX & CqemCrl::kChecked) && (crl.m_dwStatusVerify & 1))
    return crl.m_dwStatusVerify;
  try {
    CqemProtocolSection protocol;
    protocol.OpenCrl(crl.m_issuerName, crl.m_thisUpdate, crl.m_nextUpdate, crl.m_dwStatusX,
                     crl.m_dwStatusVerify);
    CqemCrlCache* cache = CqemCrlCache::From(collection);
    std::unique_ptr<CqemCrlCache> own;
    if (!cache) {
      own = std::make_unique<CqemCrlCache>();
      cache = own.get();
    }
    // The mark is keyed by file name in the cache that is also handed to VerifyCertificate, so a
    // chain that leads back to this list stops here instead of recursing. This return comes before
    // end exists, so the inner call leaves the outer call's mark in place.
    if (!cache->BeginVerification(crl.m_fileName)) {
      protocol.SetCrlInProgress();
      return QEM_W_VERIFY_NOT_ESTABLISHED;
    }
    // Removes the mark on every later way out, a thrown bad_alloc included. It is declared after
    // own and so destroyed before it, while the cache still lives.
    struct End {
      CqemCrlCache* cache;
      const CqemString& name;
      ~End() { cache->EndVerification(name); }
    } end{cache, crl.m_fileName};

    DWORD result = 1;
    crl.m_dwStatusX = CqemCrl::kChecked;
    if (crl.FindIssuer(candidates) == QEM_S_OK) {
      for (DWORD i = 0; i < crl.m_issuers.GetCount(); ++i) {
        CqemCertificate* issuer = crl.m_issuers.GetAt(i);
        CqemTime at = crl.m_thisUpdate;
        // The issuer is judged at thisUpdate, not now. The role path gains a low byte for this
        // step: 0x40 becomes 0x4020, and the 64 bits hold the last eight roles.
        const DWORD status = qem::validation::VerifyCertificate(*issuer, &at, candidates, anchors,
                                                                0, cache, (rolePath << 8) | 0x20);
        if (!CqemSucceeded(status) || (status & 0x08000000u)) {
          crl.m_dwStatusX |= (issuer->m_dwDetailFlags & 0x30000u) ? CqemCrl::kIssuerListMissing
                                                                  : CqemCrl::kIssuerInvalid;
          result |= kInvalid;
        }
        bool mayList = issuer->HasKeyUsage(0x02, 0) == QEM_S_OK;
#ifndef QEM_CONNECTOR_BUILD
        // Outside the connector build, CA basic constraints stand in for a missing CRL-signing key
        // usage.
        if (!mayList) mayList = issuer->HasCaBasicConstraints() == QEM_S_OK;
#endif
        if (!mayList) {
          crl.m_dwStatusX |= CqemCrl::kIssuerMayNotSign;
          result |= kInvalid;
        }
      }
    } else {
      // The checks below still run without an issuer, so the status word gathers their findings
      // too.
      result = 0x80000001u;
      crl.m_dwStatusX |= CqemCrl::kNoIssuer;
    }
    if (!CqemSucceeded(crl.CheckAlgorithm())) result |= kInvalid;
    if (requireVersion2 && crl.m_lVersion != 2) {
      CqemProtocolSection note;
      note.OpenVersionTwoNote();
      crl.m_dwStatusX |= CqemCrl::kIncomplete;
      result |= kInvalid;
    }
    // A delta list states only changes to a base list, so it cannot answer for a certificate
    // alone.
    if (crl.m_extensions.FindExtension(kQemIdDeltaCrlIndicator, nullptr)) {
      crl.m_dwStatusX |= CqemCrl::kIncomplete;
      result |= kInvalid;
    }
    if (crl.m_extensions.FindExtension(kQemIdIssuingDistributionPoint, nullptr) &&
        crl.CheckScope(caRole) != QEM_S_OK) {
      crl.m_dwStatusX |= CqemCrl::kScopeMismatch;
      result |= kInvalid;
    }
    for (DWORD i = 0; i < crl.m_extensions.GetCount(); ++i) {
      const CqemExtension* extension = crl.m_extensions.GetAt(i);
      CqemDerCursor octets;
      if (!extension || octets.ReadNext(extension->m_value) != kTagOctetString) {
        crl.m_dwStatusX |= CqemCrl::kBadExtension;
        result |= kInvalid;
        continue;
      }
      // The two exempted extensions were judged above; a critical distribution point whose scope
      // fits must not fail here.
      if (extension->m_lCritical && extension->m_lId != kQemIdDeltaCrlIndicator &&
          extension->m_lId != kQemIdIssuingDistributionPoint) {
        crl.m_dwStatusX |= CqemCrl::kUnknownCritical;
        result |= kInvalid;
      }
    }
    // Stored only once all checks are done. Bit 0 is set in negative verdicts too, so the test at
    // the top returns those again without a new chain validation.
    crl.m_dwStatusVerify = result;
    protocol.SetCrlResult();
    return result;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
