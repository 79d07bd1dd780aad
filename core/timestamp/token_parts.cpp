// Pieces of the time-stamp checks: imprints, signing times and ESS certificate references.
#include "core/timestamp/internal/token_parts.h"

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/crypto/digest_info.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"

namespace qem::timestamp {
namespace {

// SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, RIPEMD-160, MD5, MD4, MD2.
constexpr DWORD kImprintAlgorithms[] = {kQemIdSha1,   kQemIdSha224, kQemIdSha256,
                                        kQemIdSha384, kQemIdSha512, kQemIdRipemd160,
                                        kQemIdMd5,    kQemIdMd4,    kQemIdMd2};

// Kept with its tag and length, because Attribute passes the array on as a complete DER element;
// the two below have the same form.
constexpr BYTE kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x09, 0x05};
// id-aa-signingCertificateV2 (1.2.840.113549.1.9.16.2.47), id-aa-signingCertificate (...2.12).
constexpr BYTE kSigningCertificateV2Oid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                             0x0D, 0x01, 0x09, 0x10, 0x02, 0x2F};
constexpr BYTE kSigningCertificateOid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x01, 0x09, 0x10, 0x02, 0x0C};

// Gives a second cursor for the children of outer's element. outer itself does not move, so the
// caller can still step on to the next sibling with it.
CqemDerCursor Inside(const CqemDerCursor& outer) {
  CqemDerCursor inner;
  inner.SetToElement(outer);
  return inner;
}

// A failed copy of the identifier and an attribute that was not obtained both give false, so
// callers treat the two alike.
bool Attribute(const CqemSignerInfo& signer, const BYTE* oid, DWORD length, CqemString& values) {
  CqemString oidDer;
  if (oidDer.SetBytes(oid, length) != 1) return false;
  return signer.GetAttribute(TRUE, oidDer, values) == QEM_S_OK;
}

// ESSCertID(v2) ::= SEQUENCE { [hashAlgorithm,] certHash OCTET STRING, issuerSerial OPTIONAL }
bool CertIdMatches(const CqemString& s, CqemDerCursor id, bool v2,
                   const CqemCertificate& certificate) {
  // c walks the fields in their order and tag holds the field read last; each optional field that
  // is present must be stepped over before the next check.
  CqemDerCursor c = Inside(id);
  LONG tag = s.ReadTlv(c);
  DWORD algorithmId = kQemIdSha1;  // ESSCertID: SHA-1
  if (v2) {
    algorithmId = kQemIdSha256;  // RFC 5035: the default hashAlgorithm is SHA-256
    // hashAlgorithm may be left out. If the first element is already the OCTET STRING, the SHA-256
    // default stands and tag is left as it is for the certHash check.
    if (tag == 0x30) {
      // The identifier is read with a cursor of its own, so c stays on the SEQUENCE and its next
      // read lands on certHash.
      CqemDerCursor algorithm = Inside(c);
      if (s.ReadTlv(algorithm) != 0x06) return false;
      CqemString oid;
      if (s.GetTlv(oid, algorithm) != 1) return false;
      const LONG id = CqemOidToId(oid);
      // An algorithm without an id is a mismatch; falling back to the default would compare
      // digests of different kinds.
      if (id < 0) return false;
      algorithmId = static_cast<DWORD>(id);
      tag = s.ReadTlv(c);
    }
  }
  if (tag != 0x04) return false;
  CqemString expected, actual;
  if (s.GetTlvContent(expected, c) != 1) return false;
  if (CqemDigest(algorithmId, certificate.m_der, actual, false) != 1) return false;
  if (actual.IsEqual(expected) == 0) return false;
  // IssuerSerial ::= SEQUENCE { issuer GeneralNames, serialNumber }: the serial must agree.
  if (s.ReadTlv(c) == 0x30) {
    CqemDerCursor part = Inside(c);
    if (s.ReadTlv(part) != 0x30 || s.ReadTlv(part) != 0x02) return false;
    CqemString serial;
    if (s.GetTlv(serial, part) != 1) return false;
    if (serial.IsEqual(certificate.m_serialNumber) == 0) return false;
  }
  return true;
}

}  // namespace

// Takes a MessageImprint apart strictly: a listed algorithm, a digest of exactly its length, and
// no further element inside. algorithmId is written only after every check has passed.
bool ReadImprint(const CqemString& imprint, DWORD& algorithmId, CqemString& digest) {
  CqemDerCursor outer;
  if (imprint.ReadTlv(outer) != 0x30) return false;
  CqemDerCursor c = Inside(outer);
  if (imprint.ReadTlv(c) != 0x30) return false;
  CqemDerCursor algorithm = Inside(c);
  if (imprint.ReadTlv(algorithm) != 0x06) return false;
  CqemString oid;
  if (imprint.GetTlv(oid, algorithm) != 1) return false;
  // The parameters may be absent (-1, no further element) or an empty NULL with nothing behind it;
  // other parameters refuse the imprint.
  const LONG tag = imprint.ReadTlv(algorithm);
  if (tag == 0x05) {
    if (algorithm.m_dwContentLength != 0 || imprint.ReadTlv(algorithm) != -1) return false;
  } else if (tag != -1) {
    return false;
  }
  const LONG id = CqemOidToId(oid);
  bool known = false;
  // This also turns away a negative id, since no entry of the list equals it.
  for (DWORD candidate : kImprintAlgorithms) known = known || static_cast<LONG>(candidate) == id;
  if (!known) return false;
  // The second read must find the end and leave c describing the OCTET STRING, because the length
  // and the content are taken from c afterwards.
  if (imprint.ReadTlv(c) != 0x04 || imprint.ReadTlv(c) != -1) return false;
  const CqemDigestInfo* info = CqemFindDigestInfo(static_cast<DWORD>(id));
  // For SHA-256 the digest must have 32 octets; 31 or 33 are refused here.
  if (!info || c.m_dwContentLength != info->digestLength) return false;
  if (imprint.GetTlvContent(digest, c) != 1) return false;
  algorithmId = static_cast<DWORD>(id);
  return true;
}

DWORD FirstSignerSigningTime(const CqemSignedData& document, CqemTime& out) noexcept {
  try {
    const CqemSignerInfo* signer = document.m_signerInfos.GetSigner(0);
    if (!signer) return 0;
    CqemString values;
    if (!Attribute(*signer, kSigningTimeOid, sizeof kSigningTimeOid, values)) return 0;
    CqemTime time;
    if (time.ReadDer(values) != QEM_S_OK || time.GetKind() != 0) return 0;
    // Assigned only after the value was decoded and its kind accepted, so a return of 0 from the
    // checks above leaves the caller's time as it was.
    out = time;
    return 0x21000001u;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}

// The V2 attribute is asked for first and, when present, decides alone: a malformed or mismatching
// one gives false without a look at the older attribute. whenAbsent is the answer only when
// neither was obtained.
bool SigningCertificateMatches(const CqemSignerInfo& signer, const CqemCertificate& certificate,
                               bool whenAbsent) {
  for (const bool v2 : {true, false}) {
    CqemString values;
    if (!(v2 ? Attribute(signer, kSigningCertificateV2Oid, sizeof kSigningCertificateV2Oid, values)
             : Attribute(signer, kSigningCertificateOid, sizeof kSigningCertificateOid, values)))
      continue;
    // SigningCertificate(V2) ::= SEQUENCE { certs SEQUENCE OF ESSCertID(v2), policies OPTIONAL }
    CqemDerCursor outer;
    if (values.ReadTlv(outer) != 0x30) return false;
    CqemDerCursor certs = Inside(outer);
    if (values.ReadTlv(certs) != 0x30) return false;
    // Only the first reference is compared, the place that RFC 5035 reserves for the signing
    // certificate itself.
    CqemDerCursor first = Inside(certs);
    if (values.ReadTlv(first) != 0x30) return false;
    return CertIdMatches(values, first, v2, certificate);
  }
  return whenAbsent;
}

}  // namespace qem::timestamp
