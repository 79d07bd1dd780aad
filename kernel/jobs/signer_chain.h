// CqemSignerChain: the signer's certificate and its issuers as both signing roads (CMS and XML)
// add them to a new signature, found among the trust anchors the road was given or, without
// them, the installed ones.
#pragma once

#include "core/cert/cert_list.h"

class CqemCertificate;

class CqemSignerChain final {
 public:
  // Searches the certificate's issuers (CqemCertificate::FindIssuers) among anchors, or among
  // the installed trust anchors when anchors is null, then collects the chain: a copy of the
  // certificate, then copies of its issuers (mode as CqemCertificate::CollectIssuers).
  CqemSignerChain(CqemCertificate& certificate, CqemCertList* anchors, int mode);
  CqemSignerChain(const CqemSignerChain&) = delete;
  CqemSignerChain& operator=(const CqemSignerChain&) = delete;

  // The anchors searched, held for the signing's later checks (time stamp, OCSP).
  CqemCertList* Anchors() const noexcept { return m_anchors; }
  const CqemCertList& Certificates() const noexcept { return m_chain; }

 private:
  CqemCertList m_installed;
  CqemCertList* m_anchors;
  CqemCertList m_chain;
};
