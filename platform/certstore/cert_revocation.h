// CertVerifyRevocation: whether certificates are revoked, by the CRLs their distribution points
// name.
//
// For each certificate: the issuer is pIssuerCert, else found in the stores given, else in the
// current user's "CA" and "Root" stores and the machine's "Root" and "CA" stores (the issuer
// whose key verifies the certificate's signature). The CRL is fetched from the certificate's
// CRL distribution points (URIs of the schemes http, https and file, within
// dwUrlRetrievalTimeout milliseconds, 15 s when it is 0; nothing is fetched under
// CERT_VERIFY_CACHE_ONLY_BASED_REVOCATION); only a CRL of the certificate's issuer whose
// signature the issuer's key verifies counts. A certificate listed there with a revocation
// date not after the time to use is revoked (CRYPT_E_REVOKED, the reason code in dwReason),
// whatever the CRL's age. Not listed: good when the CRL is current at the time to use (its next
// update not passed) and, with fCheckFreshnessTime, not older than dwFreshnessTime seconds;
// else CRYPT_E_REVOCATION_OFFLINE. No issuer, a self-signed certificate or no distribution
// point: CRYPT_E_NO_REVOCATION_CHECK; a distribution point with no usable CRL:
// CRYPT_E_REVOCATION_OFFLINE.
//
// TRUE when every certificate is good; else FALSE with the first failing certificate's index
// and error in pRevStatus and as the last error. Other revocation types, encodings or a missing
// status: E_INVALIDARG.
#pragma once

#include "platform/certstore/cert_store.h"

#define CERT_CONTEXT_REVOCATION_TYPE 1u
#define CERT_VERIFY_CACHE_ONLY_BASED_REVOCATION 0x00000002u

#define CRYPT_E_REVOKED static_cast<DWORD>(0x80092010)
#define CRYPT_E_NO_REVOCATION_CHECK static_cast<DWORD>(0x80092012)
#define CRYPT_E_REVOCATION_OFFLINE static_cast<DWORD>(0x80092013)

// The fields up to dwFreshnessTime; cbSize says which of them the caller filled.
struct CERT_REVOCATION_PARA {
  DWORD cbSize;
  PCCERT_CONTEXT pIssuerCert;
  DWORD cCertStore;
  HCERTSTORE* rgCertStore;
  HCERTSTORE hCrlStore;  // not read: stores keep no CRLs
  LPFILETIME pftTimeToUse;
  DWORD dwUrlRetrievalTimeout;
  BOOL fCheckFreshnessTime;
  DWORD dwFreshnessTime;
};
using PCERT_REVOCATION_PARA = CERT_REVOCATION_PARA*;

struct CERT_REVOCATION_STATUS {
  DWORD cbSize;
  DWORD dwIndex;
  DWORD dwError;
  DWORD dwReason;
  BOOL fHasFreshnessTime;
  DWORD dwFreshnessTime;  // seconds since the CRL used was issued
};
using PCERT_REVOCATION_STATUS = CERT_REVOCATION_STATUS*;

QEM_PLATFORM_API BOOL CertVerifyRevocation(DWORD dwEncodingType, DWORD dwRevType, DWORD cContext,
                                           void* rgpvContext[], DWORD dwFlags,
                                           PCERT_REVOCATION_PARA pRevPara,
                                           PCERT_REVOCATION_STATUS pRevStatus) noexcept;
