// CqemCrl::Verify: a revocation list judged with the chain validation of its issuers (RFC 5280
// 6.3.3 (f)): the list's member, defined here because that validation asks revocation lists in
// turn.
#include "core/revocation/crl.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/der/der_cursor.h"
#include "core/ident/suite_ids.h"
#include "core/protocol/protocol_section.h"
#include "core/revocation/crl_cache.h"

namespace {

constexpr LONG kTagOctetString = 0x04;

constexpr DWORD kInvalid = 0x80000000u;
// Answer of Verify for a list whose own verification is under way: not established.
constexpr DWORD kInProgress = 0xA1002005u;

}  // namespace

DWORD CqemCrl::Verify(int requireVersion2, CqemCertList* candidates, CqemCertList* anchors,
                      CqemCollection* collection, int caRole, ULONGLONG rolePath) noexcept {
  if ((m_dwStatusX & kChecked) && (m_dwStatusVerify & 1)) return m_dwStatusVerify;
  try {
    CqemProtocolSection protocol;
    protocol.OpenCrl(m_issuerName, m_thisUpdate, m_nextUpdate, m_dwStatusX, m_dwStatusVerify);
    CqemCrlCache* cache = CqemCrlCache::From(collection);
    std::unique_ptr<CqemCrlCache> own;
    if (!cache) {
      own = std::make_unique<CqemCrlCache>();
      cache = own.get();
    }
    if (!cache->BeginVerification(m_fileName)) {
      protocol.SetCrlInProgress();
      return kInProgress;
    }
    struct End {
      CqemCrlCache* cache;
      const CqemString& name;
      ~End() { cache->EndVerification(name); }
    } end{cache, m_fileName};

    DWORD result = 1;
    m_dwStatusX = kChecked;
    if (FindIssuer(candidates) == QEM_S_OK) {
      for (DWORD i = 0; i < m_issuers.GetCount(); ++i) {
        CqemCertificate* issuer = m_issuers.GetAt(i);
        CqemTime at = m_thisUpdate;
        const DWORD status =
            issuer->Verify(&at, candidates, anchors, 0, cache, (rolePath << 8) | 0x20);
        if (!CqemSucceeded(status) || (status & 0x08000000u)) {
          m_dwStatusX |= (issuer->m_dwDetailFlags & 0x30000u) ? kIssuerListMissing : kIssuerInvalid;
          result |= kInvalid;
        }
        bool mayList = issuer->HasKeyUsage(0x02, 0) == QEM_S_OK;
#ifndef QEM_CONNECTOR_BUILD
        if (!mayList) mayList = issuer->HasCaBasicConstraints() == QEM_S_OK;
#endif
        if (!mayList) {
          m_dwStatusX |= kIssuerMayNotSign;
          result |= kInvalid;
        }
      }
    } else {
      result = 0x80000001u;
      m_dwStatusX |= kNoIssuer;
    }
    if (!CqemSucceeded(CheckAlgorithm())) result |= kInvalid;
    if (requireVersion2 && m_lVersion != 2) {
      CqemProtocolSection note;
      note.OpenVersionTwoNote();
      m_dwStatusX |= kIncomplete;
      result |= kInvalid;
    }
    if (m_extensions.FindExtension(kQemIdDeltaCrlIndicator, nullptr)) {
      m_dwStatusX |= kIncomplete;
      result |= kInvalid;
    }
    if (m_extensions.FindExtension(kQemIdIssuingDistributionPoint, nullptr) &&
        CheckScope(caRole) != QEM_S_OK) {
      m_dwStatusX |= kScopeMismatch;
      result |= kInvalid;
    }
    for (DWORD i = 0; i < m_extensions.GetCount(); ++i) {
      const CqemExtension* extension = m_extensions.GetAt(i);
      CqemDerCursor octets;
      if (!extension || octets.ReadNext(extension->m_value) != kTagOctetString) {
        m_dwStatusX |= kBadExtension;
        result |= kInvalid;
        continue;
      }
      if (extension->m_lCritical && extension->m_lId != kQemIdDeltaCrlIndicator &&
          extension->m_lId != kQemIdIssuingDistributionPoint) {
        m_dwStatusX |= kUnknownCritical;
        result |= kInvalid;
      }
    }
    m_dwStatusVerify = result;
    protocol.SetCrlResult();
    return result;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
