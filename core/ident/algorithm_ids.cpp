// Algorithm groups, algorithm id to OID text, and the effective signature algorithm of a signature.
#include "core/ident/algorithm_ids.h"

#include "core/ident/internal/oid_table.h"
#include "core/ident/oid_to_id.h"
#include "core/der/der_cursor.h"
#include "core/base/byte_string.h"

#include <cstring>
#include <string_view>

namespace {

constexpr LONG kRsaSsaPss = 1247;
constexpr LONG kRsaEncryption = 1450;
constexpr LONG kSha1WithRsa = 1202;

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

BOOL CqemIsDigestAlgorithm(LONG id) noexcept { return (id >= 1211 && id <= 1218) || id == 1246; }

BOOL CqemIsSignatureAlgorithm(LONG id, int* kind) noexcept {
  int k = kQemSignatureKindNone;
  if ((id >= 1201 && id <= 1205) || id == 1209 || id == 1210 || id == 1229 || id == 1248 ||
      id == 1249)
    k = kQemSignatureKindRsa;
  else if (id == 1232 || (id >= 1234 && id <= 1237) || (id >= 1240 && id <= 1245))
    k = kQemSignatureKindEcdsa;
  if (k == kQemSignatureKindNone) return FALSE;
  if (kind) *kind = k;
  return TRUE;
}

LONG CqemDigestToRsaSignatureAlg(LONG digestId) noexcept {
  switch (digestId) {
    case 1211: return 1201;
    case 1212: return 1202;
    case 1213: return 1203;
    case 1214: return 1204;
    case 1215: return 1205;
    case 1216: return 1209;
    case 1217: return 1210;
    case 1218: return 1229;
    case 1246: return 1248;
    default: return 0;
  }
}

DWORD CqemAlgIdToOid(LONG id, CqemString& out) noexcept {
  out.Free();
  // The digests, the signatures and rsaEncryption; not the EC key (1233) nor RSASSA-PSS (1247).
  if (!CqemIsDigestAlgorithm(id) && !CqemIsSignatureAlgorithm(id) && id != kRsaEncryption) return 0;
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
  if (id == kRsaSsaPss) {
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

  if (signature == kRsaSsaPss) {
    id = kSha1WithRsa;
    const LONG hash = PssHashId(*signatureAlgorithm, cursor);
    if (hash != -2) id = CqemDigestToRsaSignatureAlg(hash);
    return QEM_S_OK;
  }
  if (signature == kRsaEncryption && digestAlgorithm) {
    id = DigestAlgorithmToRsa(digestAlgorithm, found);
    return found ? QEM_S_OK : 0;
  }
  id = signature;
  return QEM_S_OK;
}
