// The CRL distribution-point URLs of a certificate as the revocation lookup uses them.
#pragma once

#include "core/base/byte_string.h"

class CqemCertificate;

// The first URI of the CRL distribution points (every extension, point and name in order)
// beginning with "http:" or "ldap:" (any case), copied as it stands: 0x21000001, else 0.
DWORD CqemGetFirstCrlUrl(const CqemCertificate& certificate, CqemString& url);
// The first URI beginning with "http:" or "https:" and the first beginning with "ldap:"
// (any case): 0x21000001 when at least one was found, else 0.
DWORD CqemFindCrlUrls(const CqemCertificate& certificate, CqemString& httpUrl, CqemString& ldapUrl);
// Whether the first URL (CqemGetFirstCrlUrl) is the HTTP URL found by CqemFindCrlUrls.
bool CqemFirstCrlUrlIsHttp(const CqemCertificate& certificate, const CqemString& httpUrl);
