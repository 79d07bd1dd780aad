// The CRL distribution-point URLs of a certificate as the revocation lookup uses them.
#include "modules/crl_module/cert_urls.h"

#include <functional>

#include "core/cert/certificate.h"
#include "core/cert/dist_point_list.h"
#include "core/base/der_cursor.h"
#include "core/ident/suite_ids.h"

namespace {

constexpr BYTE kUri = 0x86;

// Calls visit for every URI of every distribution point, in order, until it returns true.
void ForEachUri(const CqemCertificate& certificate,
                const std::function<bool(const CqemString&)>& visit) {
  CqemExtension* extension = nullptr;
  for (WORD n = 0;
       certificate.m_extensions.FindExtension(kQemIdCrlDistributionPoints, &extension, n) > n;
       ++n) {
    if (!extension) continue;
    CqemDerCursor octets;
    if (octets.ReadNext(extension->m_value) != 0x04) continue;
    CqemDistPointList points;
    if (points.ReadDer(extension->m_value, &octets) != QEM_S_OK) continue;
    for (DWORD p = 0; p < points.GetCount(); ++p) {
      const CqemDistPoint* point = points.GetAt(p);
      if (!point || point->m_pointName.IsEmpty()) continue;
      CqemGeneralNames names;
      names.ReadItems(point->m_pointName);
      for (DWORD i = 0; i < names.GetCount(); ++i) {
        const CqemGeneralName* name = names.GetAt(i);
        if (name && name->m_bKind == kUri && visit(name->m_value)) return;
      }
    }
  }
}

}  // namespace

DWORD CqemGetFirstCrlUrl(const CqemCertificate& certificate, CqemString& url) {
  url.Free();
  DWORD result = 0;
  ForEachUri(certificate, [&](const CqemString& uri) {
    if (!uri.StartsWithNoCase("http:") && !uri.StartsWithNoCase("ldap:")) return false;
    url = uri;
    result = QEM_S_OK;
    return true;
  });
  return result;
}

DWORD CqemFindCrlUrls(const CqemCertificate& certificate, CqemString& httpUrl,
                      CqemString& ldapUrl) {
  httpUrl.Free();
  ldapUrl.Free();
  ForEachUri(certificate, [&](const CqemString& uri) {
    if (httpUrl.IsEmpty() && (uri.StartsWithNoCase("http:") || uri.StartsWithNoCase("https:")))
      httpUrl = uri;
    if (ldapUrl.IsEmpty() && uri.StartsWithNoCase("ldap:")) ldapUrl = uri;
    return !httpUrl.IsEmpty() && !ldapUrl.IsEmpty();
  });
  return httpUrl.IsEmpty() && ldapUrl.IsEmpty() ? 0 : QEM_S_OK;
}

bool CqemFirstCrlUrlIsHttp(const CqemCertificate& certificate, const CqemString& httpUrl) {
  CqemString first, http, ldap;
  if (CqemGetFirstCrlUrl(certificate, first) != QEM_S_OK) return false;
  CqemFindCrlUrls(certificate, http, ldap);
  return !http.IsEmpty() && first.IsEqual(http);
}
