// The OCSP certificate identifier (CertID of RFC 6960) of a certificate and its issuer.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemString;

// Each appends to out and returns 0x21000001, 0xE100FFF0 for a digest id outside RIPEMD-160,
// SHA-1, MD5, SHA-224, SHA-256, SHA-384 and SHA-512, or the first failure status.

// The digest of the certificate's issuer Name, through the crypto service.
DWORD CqemCertIdNameHash(const CqemCertificate& certificate, DWORD algorithmId,
                         CqemString& out) noexcept;
// The digest of the issuer's public key (the BIT STRING content without its unused-bits octet);
// 0xE100FFFC when subjectPublicKeyInfo is not SEQUENCE { SEQUENCE, BIT STRING }.
DWORD CqemCertIdKeyHash(const CqemCertificate& issuer, DWORD algorithmId, CqemString& out) noexcept;
// The CertID SEQUENCE { AlgorithmIdentifier, OCTET STRING nameHash, OCTET STRING keyHash,
// serialNumber } with the serial number INTEGER element taken as it is.
DWORD CqemCertIdEncode(CqemString& out, DWORD algorithmId, const CqemString& nameHash,
                       const CqemString& keyHash, const CqemString& serialNumber) noexcept;
// Name hash, key hash and encoding together.
DWORD CqemBuildCertId(CqemString& out, const CqemCertificate& certificate,
                      const CqemCertificate& issuer, DWORD algorithmId) noexcept;
