// CqemGetFirstIssuer: issuer copies of a certificate, looked up among the trust anchors when empty.
#include "core/trust/first_issuer.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/trust/trust_anchors.h"

DWORD CqemGetFirstIssuer(CqemCertificate& certificate, CqemCertificate** issuer) noexcept {
  if (issuer == nullptr) return QEM_E_NULL_POINTER;
  *issuer = nullptr;
  if (certificate.m_issuers.GetCount() == 0) {
    CqemCertList candidates;
    (void)CqemInitTrustAnchors(candidates, 0);
    (void)certificate.FindIssuers(&candidates);
  }
  if (certificate.m_issuers.GetCount() == 0) return QEM_E_NOT_SUPPORTED;
  *issuer = certificate.m_issuers.GetAt(0);
  return *issuer ? QEM_S_OK : QEM_E_NULL_POINTER;
}
