// The CRL distribution-point URLs of a certificate as the revocation lookup uses them.
#include "modules/crl_module/cert_urls.h"

#include <functional>

#include "core/cert/certificate.h"
#include "core/cert/dist_point_list.h"
#include "core/base/der_cursor.h"
#include "core/ident/suite_ids.h"


// The callback returns true to end the walk, so the first match wins. The colon is part of the
// prefix: "https:" does not match "http:" and is passed over here.
DWORD CqemGetFirstCrlUrl(const CqemCertificate& certificate, CqemString& url) {
  url.Free();
  DWORD result = 0;
  CqemForEachDistributionPointUri(certificate, [&](const CqemString& uri) {
    if (!uri.StartsWithNoCase("http:") && !uri.StartsWithNoCase("ldap:")) return false;
    url = uri;
    result = QEM_S_OK;
    return true;
  });
  return result;
}

DWORD CqemFindCrlUrls(const CqemCertificate& certificate, CqemString& httpUrl,
                      CqemString& ldapUrl) {
  // Emptiness serves below as the mark for not found yet, so an old value left in either string
  // would block its search.
  httpUrl.Free();
  ldapUrl.Free();
  CqemForEachDistributionPointUri(certificate, [&](const CqemString& uri) {
    if (httpUrl.IsEmpty() && (uri.StartsWithNoCase("http:") || uri.StartsWithNoCase("https:")))
      httpUrl = uri;
    if (ldapUrl.IsEmpty() && uri.StartsWithNoCase("ldap:")) ldapUrl = uri;
    // The walk ends early only once both kinds are found; a certificate with HTTP addresses alone
    // is read to its end.
    return !httpUrl.IsEmpty() && !ldapUrl.IsEmpty();
  });
  return httpUrl.IsEmpty() && ldapUrl.IsEmpty() ? 0 : QEM_S_OK;
}

bool CqemFirstCrlUrlIsHttp(const CqemCertificate& certificate, const CqemString& httpUrl) {
  CqemString first, http, ldap;
  if (CqemGetFirstCrlUrl(certificate, first) != QEM_S_OK) return false;
  CqemFindCrlUrls(certificate, http, ldap);
  // Both strings come from the certificate without percent-decoding, so like is compared with
  // like.
  return !http.IsEmpty() && first.IsEqual(http);
}
