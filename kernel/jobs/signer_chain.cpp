// The signer's chain of a new signature.
#include "kernel/jobs/signer_chain.h"

#include "core/cert/certificate.h"
#include "core/trust/trust_anchors.h"

CqemSignerChain::CqemSignerChain(CqemCertificate& certificate, CqemCertList* anchors, int mode)
    : m_anchors(anchors) {
  // Without given anchors the installed ones are loaded into a member of this object, so the
  // pointer Anchors() returns stays valid while the chain object lives.
  if (!m_anchors) {
    static_cast<void>(CqemInitTrustAnchors(m_installed, 0));
    m_anchors = &m_installed;
  }
  static_cast<void>(certificate.FindIssuers(m_anchors));
  static_cast<void>(m_chain.AddCopyUnique(certificate));
  static_cast<void>(certificate.CollectIssuers(m_chain, mode));
}
