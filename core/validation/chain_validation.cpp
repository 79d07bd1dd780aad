// Chain validation of a certificate: links, revocation sources, trust anchors and the status word.
#include "core/validation/chain_validation.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/certificate.h"
#include "core/protocol/protocol_section.h"
#include "core/revocation/crl.h"
#include "core/revocation/crl_cache.h"
#include "core/revocation/status_code.h"
#include "core/validation/ocsp_step.h"
#include "core/validation/revocation_module.h"
#include "core/ident/suite_ids.h"
#include "core/validation/crl_verify.h"
#include "platform/contract/verify_codes.h"

namespace {

constexpr DWORD kFailedCheck = 0x80000000u;
constexpr DWORD kPendingModel = 0x40000000u;
constexpr DWORD kNotEstablished = 0x20000000u;
constexpr DWORD kOldList = 0x10000000u;
constexpr DWORD kNoAnchor = 0x08000000u;
constexpr DWORD kPropagated = 0x9301C8u;
constexpr WORD kKeyCertSign = 0x04;
constexpr ULONGLONG kResponderRole = 0x40;  // the role path's byte of a responder's validation

bool IsSet(const CqemTime* time) { return time && time->GetKind() == 0; }

// RFC 5280 4.2.1.9: a v3 issuer must assert cA in basicConstraints (and keyCertSign when it has
// a KeyUsage); v1 and v2 issuers go by their key usage.
bool EntitledByExtensions(const CqemCertificate& issuer) {
  if (issuer.m_lVersion < 3) return issuer.HasKeyUsage(kKeyCertSign, 0) == QEM_S_OK;
  if (issuer.HasCaBasicConstraints() != QEM_S_OK) return false;
  if (issuer.m_extensions.FindExtension(kQemIdKeyUsage, nullptr) == 0) return true;
  return issuer.HasKeyUsage(kKeyCertSign, 0) == QEM_S_OK;
}

// The CA list file's "XKeyUsage" mark entitles any certificate it names. The file is asked
// only for an issuer its extensions do not entitle: the mark can only add.
bool MaySignCertificates(const CqemCertificate& issuer) {
  if (EntitledByExtensions(issuer)) return true;
  DWORD mark = 0;
  return CqemReadCertPropertyHex(issuer, "XKeyUsage", &mark) == QEM_S_OK && mark != 0;
}

// 1 when an anchor's image is somewhere in the issuer tree below certificate. Walks the tree in
// place: gathering it into a list first made and decoded a copy of every issuer on every link.
bool TreeReachesAnchor(const CqemCertificate& certificate, const CqemCertList& anchors) {
  for (DWORD i = certificate.m_issuers.GetCount(); i-- > 0;) {
    const CqemCertificate* issuer = certificate.m_issuers.GetAt(i);
    if (issuer && (anchors.Contains(*issuer) || TreeReachesAnchor(*issuer, anchors))) return true;
  }
  return false;
}

// The list to judge certificate by: among the list the module named and the newest list of
// every folder holding the issuer's certificate, the newest (thisUpdate) that covers it and
// verifies; when none verifies, the newest that covers it, whose faults are then reported;
// when none covers it, the module's list (or null) with verified = its Covers result. The
// folders' order decides nothing: a folder made for a download entry that holds only the CA's
// certificate hides no list the installation holds.
template <class Verify>
CqemCrl* ChooseList(CqemCrlCache& cache, CqemCertificate& certificate,
                    const CqemCertificate& issuer, const CqemString* named, Verify&& verify,
                    DWORD& verified) {
  std::vector<std::string> paths;
  if (named && !named->IsEmpty()) paths.emplace_back(named->GetText(), named->GetLength());
  std::vector<std::string> held;
  (void)CqemFindCrlFiles(issuer.m_der, held);
  for (std::string& path : held)
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(std::move(path));
  std::vector<CqemCrl*> covering;
  CqemCrl* first = nullptr;
  verified = 0;
  for (const std::string& path : paths) {
    CqemCrl* list = cache.Get(CqemString(path.c_str()));
    if (!list) continue;
    if (!first) first = list;
    if (list->Covers(certificate) == QEM_S_OK) covering.push_back(list);
  }
  if (covering.empty()) {
    if (first) verified = first->Covers(certificate);
    return first;
  }
  std::stable_sort(covering.begin(), covering.end(), [](const CqemCrl* a, const CqemCrl* b) {
    return a->m_thisUpdate.IsLater(b->m_thisUpdate);
  });
  DWORD newest = 0;
  for (CqemCrl* list : covering) {
    verified = verify(*list);
    if (CqemSucceeded(verified)) return list;
    if (list == covering.front()) newest = verified;
  }
  verified = newest;
  return covering.front();
}

}  // namespace

DWORD qem::validation::VerifyCertificate(CqemCertificate& certificate, CqemTime* time,
                                         CqemCertList* candidates, CqemCertList* anchors, int level,
                                         CqemCollection* crlCache, ULONGLONG rolePath) noexcept {
  try {
    CqemTime now;
    if (!time) time = &now;
    if (time->GetKind() == 2) *time = CqemTime::GetCurrentLocalTime();
    CqemProtocolSection protocol;
    protocol.OpenCertificate(certificate, *time);
    (void)certificate.FindIssuers(candidates);
    certificate.m_bTrustLevel = certificate.m_issuers.MergeTrustLevels(anchors);
    (void)certificate.m_issuers.CollectTrustAttributes(certificate.m_bTrustLevel,
                                                       certificate.m_trustAttributes);
    (void)CheckChain(certificate, time, candidates, anchors, level, crlCache, rolePath);
    (void)ComputeStatus(certificate, time);
    protocol.SetCertificateResult();
  } catch (const std::bad_alloc&) {
    // Out of memory is no verdict: the certificate is not valid.
    certificate.m_dwResultWord |= kFailedCheck;
    certificate.m_dwStatusWord = 0xC0000000u | (certificate.m_dwResultWord & kNoAnchor) | 1;
  }
  return certificate.m_dwStatusWord;
}

DWORD qem::validation::CheckChain(CqemCertificate& certificate, CqemTime* time,
                                  CqemCertList* candidates, CqemCertList* anchors, int level,
                                  CqemCollection* crlCache, ULONGLONG rolePath) {
  std::unique_ptr<CqemCrlCache> ownCache;
  CqemCrlCache* cache = CqemCrlCache::From(crlCache);
  if (!cache) {
    ownCache = std::make_unique<CqemCrlCache>();
    cache = ownCache.get();
    crlCache = cache;
  }
  DWORD own = CheckLink(certificate, time, candidates, anchors, level, crlCache, rolePath);
  CqemProtocolSection protocol;
  protocol.OpenIssuerSearch();
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i) {
    CqemCertificate* issuer = certificate.m_issuers.GetAt(i);
    (void)issuer->m_issuers.CollectTrustAttributes(certificate.m_bTrustLevel,
                                                   issuer->m_trustAttributes);
    DWORD r = qem::validation::CheckChain(*issuer, time, candidates, anchors, level + 1, crlCache,
                                          (rolePath << 8) | 2);
    certificate.m_dwDetailFlags |= issuer->m_dwDetailFlags & kPropagated;
    if (issuer->m_dwDetailFlags & 0x40000u) certificate.m_dwDetailFlags |= 0x40;
    if (r & kPendingModel) {
      r &= ~kPendingModel;
      if (CqemSucceeded(certificate.HasVendorPolicy(1))) {
        if (qem::validation::CheckValidityChainModel(*issuer, &certificate.m_notBefore) !=
            QEM_S_OK) {
          r |= kFailedCheck;
          if (qem::validation::ExpiredInModel(*issuer, &certificate.m_notBefore, true))
            certificate.m_dwDetailFlags |= 0x10;
        }
      } else if (qem::validation::CheckValidityShellModel(*issuer, time) != QEM_S_OK) {
        r |= kFailedCheck;
        if (qem::validation::ExpiredInModel(*issuer, time, false))
          certificate.m_dwDetailFlags |= 0x20;
      }
    }
    own |= r;
  }
  certificate.m_dwResultWord = own;
  return own;
}

DWORD qem::validation::CheckLink(CqemCertificate& certificate, CqemTime* time,
                                 CqemCertList* candidates, CqemCertList* anchors, int /*level*/,
                                 CqemCollection* crlCache, ULONGLONG rolePath) {
  const bool qualified = CqemSucceeded(certificate.HasVendorPolicy(0));
  if (certificate.m_dwDetailFlags & 1) return certificate.m_dwResultWord;
  certificate.m_dwDetailFlags |= 1;
  if (time) certificate.m_checkTime = *time;
  DWORD r = 0;
  const bool timeSet = IsSet(time);
  if (timeSet && time->IsEarlier(certificate.m_notBefore)) {
    r = kFailedCheck;
    certificate.m_dwDetailFlags |= 0x2;
  } else if (timeSet && time->IsLater(certificate.m_notAfter)) {
    r = kPendingModel;  // an expired certificate is judged by its model at the end
    certificate.m_dwDetailFlags |= 0x4;
  }
  if (certificate.m_subjectName.IsEqual(certificate.m_issuerName)) {
    if (!anchors || !anchors->Contains(certificate)) r |= kNoAnchor;
    return r;
  }
  if (CheckValidityChainModel(certificate, time) != QEM_S_OK) r |= kPendingModel;
  if (CheckValidityShellModel(certificate, time) != QEM_S_OK) {
    if (ExpiredInModel(certificate, time, false)) certificate.m_dwDetailFlags |= 0x20;
    if (!CqemSucceeded(certificate.HasVendorPolicy(1))) r |= kPendingModel;
  }

  std::unique_ptr<CqemCrlCache> ownCache;
  CqemCrlCache* cache = CqemCrlCache::From(crlCache);
  if (!cache) {
    ownCache = std::make_unique<CqemCrlCache>();
    cache = ownCache.get();
    crlCache = cache;
  }
  CqemRevocationModule& module = CqemRevocationModule::Instance();
  // RFC 6960 4.2.2.2.1: a responder's certificate with id-pkix-ocsp-nocheck is trusted for its
  // lifetime; its status is not asked (its list or its own answer could not be trusted more).
  const bool noCheck =
      (rolePath & 0xFF) == kResponderRole && certificate.HasExtension4016() == QEM_S_OK;
  bool anyIssuer = false;
  for (DWORD i = 0; CqemCertificate* issuer = certificate.m_issuers.GetAt(i); ++i) {
    anyIssuer = true;
    CqemProtocolSection protocol;  // closed when the work on this issuer ends
    protocol.OpenCrlIssuer(*issuer);
    issuer->m_dwDetailFlags = 0;
    if (!MaySignCertificates(*issuer)) {
      certificate.m_dwDetailFlags |= 0x100;
      issuer->m_dwDetailFlags |= 0x10000000u;
      r |= kFailedCheck;
    }
    if (noCheck) continue;

    // Revocation source: the module's answer, else the newest local list of the issuer.
    DWORD pending = QEM_W_VERIFY_NOT_ESTABLISHED;
    CqemString listFile;
    CqemString answer;
    DWORD found = 0;
    const bool asked = module.IsBound();
    bool localOnly = false;
    if (asked) {
      CqemRevocationModule::Answer given;
      if (module.Ask(timeSet ? time : nullptr, certificate, *issuer, rolePath, given) == QEM_S_OK) {
        answer.MoveFrom(given.ocspResponse);
        if (given.ocspStatus == QEM_S_VERIFY_VALID) pending = QEM_S_VERIFY_VALID;
        listFile.MoveFrom(given.listFile);
        found = given.found;
        localOnly = given.localOnly;
        if (!given.ocspResponder.IsEmpty()) {
          certificate.m_ocspResponder.MoveFrom(given.ocspResponder);
          certificate.m_lOcspResponderStatus = given.ocspResponderStatus;
        }
      }
    }

    if (!answer.IsEmpty()) {
      const DWORD decided =
          qem::validation::CheckOcspAnswer(answer, certificate, *issuer, timeSet ? time : nullptr,
                                           candidates, anchors, crlCache, rolePath, pending);
#ifndef QEM_CONNECTOR_BUILD
      if (decided == QEM_E_VERIFY_CERTIFICATE_FAILED) {
        r |= kPendingModel;
        certificate.m_dwDetailFlags |= 0x40000;
        issuer->m_dwDetailFlags |= 0x4000000u;
      }
      if (decided == QEM_S_VERIFY_VALID || decided == QEM_E_VERIFY_CERTIFICATE_FAILED) continue;
#else
      if (decided == QEM_S_VERIFY_VALID) continue;
#endif
    }

    const int caRole = certificate.CheckKeyUsageMark() == 0 ? 1 : -1;
    DWORD verified = 0;
    CqemCrl* crl = ChooseList(
        *cache, certificate, *issuer, CqemSucceeded(found) ? &listFile : nullptr,
        [&](CqemCrl& list) {
          return qem::validation::VerifyCrl(list, qualified ? 1 : 0, candidates, anchors, crlCache,
                                            caRole, rolePath);
        },
        verified);
    if (!crl) {
      r |= kNotEstablished;
      certificate.m_dwDetailFlags |= 0x10000;
      issuer->m_dwDetailFlags |= 0x1000000u;
      certificate.ExportForCrlRequest();
      continue;
    }
    if (!CqemSucceeded(verified)) {
      r |= kNotEstablished;
      if (verified == kQemCrlNotResponsible) {
        certificate.m_dwDetailFlags |= 0x100000;
        issuer->m_dwDetailFlags |= 0x40000000u;
      } else if (verified == QEM_W_VERIFY_NOT_ESTABLISHED ||
                 ((crl->m_dwStatusX & CqemCrl::kChecked) &&
                  (crl->m_dwStatusX & CqemCrl::kIssuerListMissing))) {
        certificate.m_dwDetailFlags |= 0x80;
        issuer->m_dwDetailFlags |= 0x8000000u;
      } else {
        certificate.m_dwDetailFlags |= 0x800000;
        issuer->m_dwDetailFlags |= 0x80000000u;
      }
      certificate.m_dwCrlFlags |= crl->m_dwStatusX;
      issuer->m_dwCrlIssuerFlags = crl->m_dwStatusX;
      certificate.ExportForCrlRequest();
    }
    // The list is still read: a revocation it records counts even when it is not established.
    if (certificate.m_crlThisUpdate.GetKind() != 0 ||
        certificate.m_crlThisUpdate.IsEarlier(crl->m_thisUpdate))
      certificate.m_crlThisUpdate = crl->m_thisUpdate;
    if (certificate.m_crlNextUpdate.GetKind() != 0 ||
        certificate.m_crlNextUpdate.IsEarlier(crl->m_nextUpdate))
      certificate.m_crlNextUpdate = crl->m_nextUpdate;
    if (crl->CheckCertificate(certificate, issuer) & 0x80000000u) {
      r |= kPendingModel;
      certificate.m_dwDetailFlags |= 0x40000;
      issuer->m_dwDetailFlags |= 0x4000000u;
    }
    if (timeSet) {
      if (crl->m_nextUpdate.GetKind() == 0 && time->IsNotEarlier(crl->m_nextUpdate)) {
        r |= kNotEstablished;
        certificate.m_dwDetailFlags |= 0x20000;
        issuer->m_dwDetailFlags |= 0x2000000u;
        certificate.ExportForCrlRequest();
      } else if (time->IsNotEarlier(crl->m_thisUpdate)) {
        // With the online checks switched off an older list is all there is: it cannot say
        // the certificate was not revoked in between.
        r |= localOnly ? kNotEstablished : kOldList;
        certificate.m_dwDetailFlags |= localOnly ? 0x80000 | kQemDetailOnlineChecksOff : 0x80000;
        issuer->m_dwDetailFlags |= 0x20000000u;
        certificate.ExportForCrlRequest();
      }
    }
  }
  if (!anyIssuer) {
    r |= kNotEstablished;
    certificate.m_dwDetailFlags |= 0x8;
  }
  if (!anchors || !TreeReachesAnchor(certificate, *anchors)) r |= kNoAnchor;
  return r;
}

DWORD qem::validation::ComputeStatus(CqemCertificate& certificate, CqemTime* time) {
  DWORD word = certificate.m_dwResultWord;
  if (word & kPendingModel) {
    word &= ~kPendingModel;
    if (CqemSucceeded(certificate.HasVendorPolicy(1))) {
      if (CheckValidityChainModel(certificate, time) != QEM_S_OK) {
        word |= kFailedCheck;
        if (ExpiredInModel(certificate, time, true)) certificate.m_dwDetailFlags |= 0x10;
      }
    } else if (CheckValidityShellModel(certificate, time) != QEM_S_OK) {
      word |= kFailedCheck;
      if (ExpiredInModel(certificate, time, false)) certificate.m_dwDetailFlags |= 0x20;
    }
    certificate.m_dwResultWord = word;
  }
  DWORD status = 0;
  if (word & kFailedCheck)
    status = 0xC0000000u;
  else if (word & kNotEstablished)
    status = 0x80000000u;
  else if (word & kOldList)
    status = 0x40000000u;
  certificate.m_dwStatusWord = status | (word & kNoAnchor) | 1;
  return certificate.m_dwStatusWord;
}
