// Algorithm groups, algorithm id to OID text, and the effective signature algorithm of a signature.
#include "core/ident/algorithm_ids.h"

#include "core/ident/internal/oid_table.h"
#include "core/ident/oid_to_id.h"
#include "core/base/der_cursor.h"
#include "core/base/byte_string.h"
#include "core/ident/suite_ids.h"

#include <cstring>
#include <string_view>

namespace {

// Reads the element at `at`: an OID, or a SEQUENCE (an AlgorithmIdentifier) that is entered and
// whose first element must be an OID. Returns that OID's id (-1 without a row), or -2 when no OID
// is there. `oid` is left on the OID, bounded by the SEQUENCE, so parameters can be read next.
LONG ReadAlgorithmOid(const CqemString& der, CqemDerCursor& at, CqemDerCursor& oid) {
  LONG tag = at.ReadNext(der);
  if (tag == 0x30) {
    oid.Init();
    oid.SetToElement(at);
    tag = oid.ReadNext(der);
  } else {
    oid = at;
  }
  if (tag != 0x06) return -2;
  CqemString element;
  element.SetViewOfTlv(der, &oid);
  return CqemOidToId(element);
}

LONG AlgorithmId(const CqemString& der, CqemDerCursor& oid) {
  CqemDerCursor at;
  return ReadAlgorithmOid(der, at, oid);
}

// The hash of RSASSA-PSS parameters read after the OID (RFC 4055: RSASSA-PSS-params ::=
// SEQUENCE { hashAlgorithm [0] HashAlgorithm DEFAULT sha1, ... }); -2 when they name none.
LONG PssHashId(const CqemString& der, CqemDerCursor& afterOid) {
  if (afterOid.ReadNext(der) != 0x30) return -2;
  CqemDerCursor parameters;
  parameters.SetToElement(afterOid);
  if (parameters.ReadNext(der) != 0xA0) return -2;
  CqemDerCursor hashAt;
  hashAt.SetToElement(parameters);
  CqemDerCursor hashOid;
  return ReadAlgorithmOid(der, hashAt, hashOid);
}

// The RSA signature id of a digest AlgorithmIdentifier; found is false when it holds no OID.
LONG DigestAlgorithmToRsa(const CqemString* digestAlgorithm, bool& found) {
  found = false;
  if (!digestAlgorithm) return 0;
  CqemDerCursor oid;
  const LONG digest = AlgorithmId(*digestAlgorithm, oid);
  if (digest == -2) return 0;
  found = true;
  return CqemDigestToRsaSignatureAlg(digest);
}

}  // namespace

BOOL CqemIsDigestAlgorithm(LONG id) noexcept {
  return (id >= kQemIdRipemd160 && id <= kQemIdSha512) || id == kQemIdSha224;
}

BOOL CqemIsSignatureAlgorithm(LONG id, int* kind) noexcept {
  int k = kQemSignatureKindNone;
  if ((id >= kQemIdRsaRipemd160 && id <= kQemIdMd5WithRsa) || id == kQemIdSha256WithRsa ||
      id == kQemIdSha384WithRsa || id == kQemIdSha512WithRsa || id == kQemIdSha224WithRsa ||
      id == kQemIdTeleTrustRsaSignature)
    k = kQemSignatureKindRsa;
  else if (id == kQemIdEcdsaSha1 || (id >= kQemIdEcdsaSha224 && id <= kQemIdEcdsaSha512) ||
           (id >= kQemIdEcdsaPlainSha1 && id <= kQemIdEcdsaPlainRipemd160))
    k = kQemSignatureKindEcdsa;
  if (k == kQemSignatureKindNone) return FALSE;
  if (kind) *kind = k;
  return TRUE;
}

LONG CqemDigestToRsaSignatureAlg(LONG digestId) noexcept {
  switch (digestId) {
    case kQemIdRipemd160:
      return kQemIdRsaRipemd160;
    case kQemIdSha1:
      return kQemIdSha1WithRsa;
    case kQemIdMd2:
      return kQemIdMd2WithRsa;
    case kQemIdMd4:
      return kQemIdMd4WithRsa;
    case kQemIdMd5:
      return kQemIdMd5WithRsa;
    case kQemIdSha256:
      return kQemIdSha256WithRsa;
    case kQemIdSha384:
      return kQemIdSha384WithRsa;
    case kQemIdSha512:
      return kQemIdSha512WithRsa;
    case kQemIdSha224:
      return kQemIdSha224WithRsa;
    default:
      return 0;
  }
}

DWORD CqemAlgIdToOid(LONG id, CqemString& out) noexcept {
  out.Free();
  // The digests, the signatures and rsaEncryption; not the EC key (1233) nor RSASSA-PSS (1247).
  if (!CqemIsDigestAlgorithm(id) && !CqemIsSignatureAlgorithm(id) && id != kQemIdRsaEncryption)
    return 0;
  const std::string_view text = qem::ident::OidTextOf(id);
  if (text.empty() || out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) {
    out.Free();
    return 0;
  }
  return QEM_S_OK;
}

LONG CqemSignatureAlgFromDer(const CqemString& algorithmIdentifier, int& kind) noexcept {
  if (algorithmIdentifier.GetLength() < 3) return 0;
  kind = kQemSignatureKindNone;
  CqemString oid;
  oid.SetViewAt(algorithmIdentifier, 2, algorithmIdentifier.GetLength() - 2);
  const LONG id = CqemOidToId(oid);
  if (id == kQemIdRsaSsaPss) {
    kind = kQemSignatureKindRsaPss;
    return id;
  }
  return CqemIsSignatureAlgorithm(id) ? id : 0;
}

LONG CqemRsaSignatureAlgFromDigest(const CqemString& digestAlgorithm,
                                   const CqemString& keyAlgorithm) noexcept {
  static constexpr BYTE kRsaEncryptionOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                               0xF7, 0x0D, 0x01, 0x01, 0x01};
  if (digestAlgorithm.GetLength() < 3 || keyAlgorithm.GetLength() < 2 + sizeof kRsaEncryptionOid)
    return 0;
  if (std::memcmp(keyAlgorithm.GetData() + 2, kRsaEncryptionOid, sizeof kRsaEncryptionOid) != 0)
    return 0;
  CqemString oid;
  oid.SetViewAt(digestAlgorithm, 2, digestAlgorithm.GetLength() - 2);
  const LONG digest = CqemOidToId(oid);
  return CqemIsDigestAlgorithm(digest) ? CqemDigestToRsaSignatureAlg(digest) : 0;
}

DWORD CqemResolveSignatureAlgorithm(LONG& id, const CqemString* signatureAlgorithm,
                                    const CqemString* digestAlgorithm) noexcept {
  id = 0;
  bool found = false;
  if (!signatureAlgorithm) {
    id = DigestAlgorithmToRsa(digestAlgorithm, found);
    return found ? QEM_S_OK : 0;
  }

  CqemDerCursor cursor;
  const LONG signature = AlgorithmId(*signatureAlgorithm, cursor);
  if (signature == -2) return 0;

  if (signature == kQemIdRsaSsaPss) {
    id = kQemIdSha1WithRsa;
    const LONG hash = PssHashId(*signatureAlgorithm, cursor);
    if (hash != -2) id = CqemDigestToRsaSignatureAlg(hash);
    return QEM_S_OK;
  }
  if (signature == kQemIdRsaEncryption && digestAlgorithm) {
    id = DigestAlgorithmToRsa(digestAlgorithm, found);
    return found ? QEM_S_OK : 0;
  }
  id = signature;
  return QEM_S_OK;
}
