// CertID building: hashes through the crypto service, the SEQUENCE written by hand.
#include "core/ocsp/ocsp_cert_id.h"

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest_info.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/base/der_length.h"
#include "core/ident/suite_ids.h"

namespace {

// The DigestInfo header of an id a CertID may use, or null.
const CqemDigestInfo* CertIdDigest(DWORD algorithmId) noexcept {
  // A list of its own, so an id outside it stays refused even if CqemFindDigestInfo knows a header
  // for it. Callers turn null into QEM_E_NOT_SUPPORTED.
  switch (algorithmId) {
    case kQemIdRipemd160:
    case kQemIdSha1:
    case kQemIdMd5:
    case kQemIdSha256:
    case kQemIdSha384:
    case kQemIdSha512:
    case kQemIdSha224:
      return CqemFindDigestInfo(algorithmId);
    default:
      return nullptr;
  }
}

// Digests data with the algorithm of info's header and appends the digest to out.
DWORD AppendDigest(const CqemString& data, const CqemDigestInfo& info, CqemString& out) noexcept {
  // The caller's functions are noexcept as well, so an exception from the crypto service has to
  // become a status here; leaving this function, it would end the program.
  try {
    CqemString header;
    CqemString digest;
    // The digest buffer gets its full size before the service is called.
    if (header.SetBytes(info.header, info.headerLength) != 1 ||
        digest.Allocate(info.digestLength) != 1) {
      return QEM_E_MEMORY;
    }
    const DWORD status = CqemCryptoProvider::Instance().DigestByAlgorithmDer(data, header, digest);
    if (status != QEM_S_OK) return status;
    // Appends to out, so a caller wanting the bare digest passes an empty string. Until this point
    // out is unchanged.
    return out.AppendBytes(digest.GetData(), digest.GetLength()) == 1 ? QEM_S_OK : QEM_E_MEMORY;
  } catch (...) {
    return qem::Caught(__func__,
                       QEM_E_EXCEPTION);  // the service refuses a string that was never assigned
  }
}

// Lengths up to 127 take one byte, 20 being 14 hex; 131 takes two, 81 83.
DWORD AppendLength(CqemString& out, DWORD length) noexcept {
  CqemDerLength der;
  der.SetValue(length);
  CqemString bytes;
  if (der.Encode(bytes) != 1) return QEM_E_MEMORY;
  return out.AppendBytes(bytes.GetData(), bytes.GetLength()) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

}  // namespace

// Hashes the issuer field of the certificate in question, not a name taken from the issuer's own
// certificate.
DWORD CqemCertIdNameHash(const CqemCertificate& certificate, DWORD algorithmId,
                         CqemString& out) noexcept {
  const CqemDigestInfo* info = CertIdDigest(algorithmId);
  if (!info) return QEM_E_NOT_SUPPORTED;
  return AppendDigest(certificate.m_issuerName, *info, out);
}

DWORD CqemCertIdKeyHash(const CqemCertificate& issuer, DWORD algorithmId,
                        CqemString& out) noexcept {
  const CqemDigestInfo* info = CertIdDigest(algorithmId);
  if (!info) return QEM_E_NOT_SUPPORTED;
  const CqemString& spki = issuer.m_subjectPublicKeyInfo;
  try {
    CqemDerCursor cursor;
    // Each read moves the cursor, so the order is fixed: the outer SEQUENCE, the
    // AlgorithmIdentifier inside it, then the BIT STRING after that. The content needs at least
    // one byte, or the subtraction below would wrap around.
    if (cursor.ReadNext(spki) != 0x30 || cursor.ReadInside(spki) != 0x30 ||
        cursor.ReadNext(spki) != 0x03 || cursor.m_dwContentLength < 1) {
      return QEM_E_INVALID_PARAMETER;
    }
    CqemString key;
    // The first content byte of a BIT STRING counts its unused bits and is not part of the key
    // that a CertID hashes. Of 271 content bytes, 270 are digested.
    if (key.SetView(spki.GetData() + cursor.m_dwContentOffset + 1, cursor.m_dwContentLength - 1) !=
        1) {
      return QEM_E_MEMORY;
    }
    return AppendDigest(key, *info, out);
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

DWORD CqemCertIdEncode(CqemString& out, DWORD algorithmId, const CqemString& nameHash,
                       const CqemString& keyHash, const CqemString& serialNumber) noexcept {
  const CqemDigestInfo* info = CertIdDigest(algorithmId);
  if (!info) return QEM_E_NOT_SUPPORTED;
  // The AlgorithmIdentifier sits between the outer SEQUENCE header and the OCTET STRING header.
  const BYTE* algorithm = info->header + 2;
  // The header starts with the two bytes of the outer SEQUENCE and ends with the two of the OCTET
  // STRING. For SHA-1 its 15 bytes leave 11 for the AlgorithmIdentifier.
  const DWORD algorithmLength = info->headerLength - 4;
  CqemDerLength hashLength;
  hashLength.SetValue(nameHash.GetLength());
  // The size must be known before the first byte is written. With SHA-1 and a 5-byte serial
  // element it is 11 + 20 + 20 + 2 * 2 + 5 = 60. The name hash's length field is counted for both
  // hashes, so both must come from the same algorithm.
  const DWORD content = algorithmLength + nameHash.GetLength() + keyHash.GetLength() +
                        2 * (1 + hashLength.GetEncodedSize()) + serialNumber.GetLength();
  // From here each step runs only while status is QEM_S_OK. A failure leaves the bytes appended so
  // far in out, so out is usable only on success.
  DWORD status = out.AppendBytes("\x30", 1) == 1 ? QEM_S_OK : QEM_E_MEMORY;
  if (status == QEM_S_OK) status = AppendLength(out, content);
  if (status == QEM_S_OK && out.AppendBytes(algorithm, algorithmLength) != 1) status = QEM_E_MEMORY;
  // The order is fixed by the CertID structure: name hash first, then key hash.
  for (const CqemString* hash : {&nameHash, &keyHash}) {
    if (status == QEM_S_OK && out.AppendBytes("\x04", 1) != 1) status = QEM_E_MEMORY;
    if (status == QEM_S_OK) status = AppendLength(out, hash->GetLength());
    if (status == QEM_S_OK && out.AppendBytes(hash->GetData(), hash->GetLength()) != 1)
      status = QEM_E_MEMORY;
  }
  // The serial number gets no tag or length here, so it has to arrive as a complete INTEGER
  // element.
  if (status == QEM_S_OK &&
      out.AppendBytes(serialNumber.GetData(), serialNumber.GetLength()) != 1) {
    status = QEM_E_MEMORY;
  }
  return status;
}

// Name hash and serial number come from certificate, the key hash from issuer. Both hashes are
// finished before out is touched, so an unsupported algorithm or an unreadable key leaves it as it
// was.
DWORD CqemBuildCertId(CqemString& out, const CqemCertificate& certificate,
                      const CqemCertificate& issuer, DWORD algorithmId) noexcept {
  CqemString nameHash;
  CqemString keyHash;
  DWORD status = CqemCertIdNameHash(certificate, algorithmId, nameHash);
  if (status == QEM_S_OK) status = CqemCertIdKeyHash(issuer, algorithmId, keyHash);
  if (status == QEM_S_OK)
    status = CqemCertIdEncode(out, algorithmId, nameHash, keyHash, certificate.m_serialNumber);
  return status;
}
