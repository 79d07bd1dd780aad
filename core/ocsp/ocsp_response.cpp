// OCSP response parsing (RFC 6960 4.2.1), the responder match, the signature and the CertID.
#include "core/ocsp/ocsp_response.h"

#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_cert_id.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"

namespace {

// 06 09 2B 06 01 05 05 07 30 01 01: id-pkix-ocsp-basic.
constexpr BYTE kOcspBasicOid[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};

// Reads the next element; true when it is there with the tag.
bool Next(CqemDerCursor& c, const CqemString& image, LONG tag) { return c.ReadNext(image) == tag; }

// A cursor that reads inside the element last read by outer.
CqemDerCursor Inside(const CqemDerCursor& outer) {
  CqemDerCursor c;
  c.SetToElement(outer);
  return c;
}

// The content of a DER element held in a string (a view), empty when it is not one.
CqemString ContentOf(const CqemString& element) {
  CqemString out;
  CqemDerCursor c;
  if (c.ReadNext(element) > 0) out.SetViewOfContent(element, &c);
  return out;
}

// The DER elements inside a CertID: hash AlgorithmIdentifier, nameHash, keyHash, serialNumber.
struct CertIdParts {
  // Views of whole elements, tag and length included, so they are valid only while the CertID
  // bytes are, and comparing two of them also compares their headers.
  CqemString algorithm, nameHash, keyHash, serial;
};

// The four elements must come in exactly this order with these tags. On false, the parts read
// before the mismatch stay set, so the caller must not use any of them.
bool SplitCertId(const CqemString& certId, CertIdParts& parts) {
  CqemDerCursor outer;
  if (outer.ReadNext(certId) != 0x30) return false;
  CqemDerCursor c = Inside(outer);
  if (!Next(c, certId, 0x30)) return false;
  parts.algorithm.SetViewOfTlv(certId, &c);
  if (!Next(c, certId, 0x04)) return false;
  parts.nameHash.SetViewOfTlv(certId, &c);
  if (!Next(c, certId, 0x04)) return false;
  parts.keyHash.SetViewOfTlv(certId, &c);
  if (!Next(c, certId, 0x02)) return false;
  parts.serial.SetViewOfTlv(certId, &c);
  return true;
}

// The suite digest id of a CertID's hash AlgorithmIdentifier, 0 when it has none.
LONG CertIdHashAlgorithm(const CqemString& certId) {
  CertIdParts parts;
  if (!SplitCertId(certId, parts)) return 0;
  CqemDerCursor c;
  // The second read steps into the SEQUENCE just read, where the OID must come first; parameters
  // after it are not looked at.
  if (c.ReadNext(parts.algorithm) != 0x30 || c.ReadInside(parts.algorithm) != 0x06) return 0;
  CqemString oid;
  oid.SetViewOfTlv(parts.algorithm, &c);
  const LONG id = CqemOidToId(oid);
  return id > 0 ? id : 0;
}

}  // namespace

CqemOcspResponse::CqemOcspResponse() = default;
CqemOcspResponse::~CqemOcspResponse() = default;

DWORD CqemOcspResponse::SetImage(const CqemString& der) noexcept {
  // The parts are views into m_image, so they are emptied before its bytes are replaced.
  ClearParts();
  // 0 means not parsed yet; without this reset Parse would return the result kept for the previous
  // image.
  m_dwParseResult = 0;
  m_dwStatusWord = 0;
  m_pResponderCert = nullptr;
  m_embeddedResponderCert.reset();
  m_pLastCertificate = m_pLastIssuer = nullptr;
  m_lastText.Free();
  if (der.IsEmpty()) {
    m_image.Free();
    return QEM_S_OK;
  }
  return m_image.SetBytes(der.GetData(), der.GetLength()) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

void CqemOcspResponse::ClearSingleResponse() noexcept {
  for (CqemString* s : {&m_singleResponse, &m_certId, &m_certStatus, &m_thisUpdate, &m_nextUpdate,
                        &m_singleExtensionsElement, &m_revocationTimeElement})
    s->Free();
  m_singleExtensions.DeleteAll();
  // -1 marks the tag and the reason as absent, since 0 is itself a valid revocation reason.
  m_lCertStatusTag = -1;
  m_revocationTime = CqemTime();
  m_lRevocationReason = -1;
}

void CqemOcspResponse::ClearParts() noexcept {
  for (CqemString* s :
       {&m_responseStatus, &m_responseBytes, &m_responseType, &m_basicResponse, &m_tbsResponseData,
        &m_signatureAlgorithm, &m_signature, &m_certsContent, &m_version, &m_responderId,
        &m_producedAt, &m_responses, &m_responseExtensionsElement})
    s->Free();
  m_certs.DeleteAll();
  m_responseExtensions.DeleteAll();
  m_lResponseStatusValue = -1;
  m_bResponderIdByName = 0;
  ClearSingleResponse();
}

// Failures are kept as well: a second call does not try again until SetImage resets the result.
// Running out of memory is reported with the same status as malformed DER.
DWORD CqemOcspResponse::Parse() noexcept {
  if (m_image.IsEmpty()) return 0;
  if (m_dwParseResult != 0) return m_dwParseResult;
  try {
    m_dwParseResult = ParseImage();
  } catch (const std::bad_alloc&) {
    m_dwParseResult = QEM_E_EXCEPTION;
  }
  return m_dwParseResult;
}

// Tells the three accepted forms apart by the first tag inside the outer SEQUENCE: 0x0A is a full
// OCSPResponse, 0x04 an OCTET STRING around the basic response, and anything else is taken as a
// bare one. All three end in ParseBasicResponse, which checks the structure.
DWORD CqemOcspResponse::ParseImage() {
  const CqemString& image = m_image;
  CqemDerCursor outer;
  if (outer.ReadNext(image) != 0x30) return QEM_E_EXCEPTION;
  CqemDerCursor c = Inside(outer);
  const LONG first = c.ReadNext(image);
  if (first == 0x0A) {
    // OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED, responseBytes [0] EXPLICIT OPTIONAL }
    if (c.m_dwContentLength != 1) return QEM_E_EXCEPTION;
    m_responseStatus.SetViewOfTlv(image, &c);
    m_lResponseStatusValue = image.GetData()[c.m_dwContentOffset];
    // Without response bytes only an error status makes sense: 3 (tryLater) parses and leaves the
    // other parts empty, while 0 (successful) promises an answer that is not there and fails.
    if (c.ReadNext(image) != 0xA0) return m_lResponseStatusValue != 0 ? QEM_S_OK : QEM_E_EXCEPTION;
    m_responseBytes.SetViewOfTlv(image, &c);
    CqemDerCursor bytes = Inside(c);
    if (!Next(bytes, image, 0x30)) return QEM_E_EXCEPTION;
    CqemDerCursor typed = Inside(bytes);
    if (!Next(typed, image, 0x06)) return QEM_E_EXCEPTION;
    m_responseType.SetViewOfTlv(image, &typed);
    if (!Next(typed, image, 0x04)) return QEM_E_EXCEPTION;
    m_basicResponse.SetViewOfContent(image, &typed);
  } else if (first == 0x04) {
    m_basicResponse.SetViewOfContent(image, &c);
  } else {
    m_basicResponse.SetView(image.GetData(), image.GetLength());
  }
  return ParseBasicResponse(m_basicResponse);
}

// Reads the outer parts first, then goes back into tbsResponseData for the fields in it. Each part
// is set as soon as it is read, so after a failure the earlier ones remain.
DWORD CqemOcspResponse::ParseBasicResponse(const CqemString& basic) {
  // BasicOCSPResponse ::= SEQUENCE { tbsResponseData, signatureAlgorithm, signature BIT STRING,
  //                                  certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
  CqemDerCursor outer;
  if (outer.ReadNext(basic) != 0x30) return QEM_E_EXCEPTION;
  CqemDerCursor c = Inside(outer);
  if (!Next(c, basic, 0x30)) return QEM_E_EXCEPTION;
  m_tbsResponseData.SetViewOfTlv(basic, &c);
  // This copy keeps the place of tbsResponseData, because c moves on to the signature and the
  // certificates before its inside is read.
  const CqemDerCursor tbs = c;
  if (!Next(c, basic, 0x30)) return QEM_E_EXCEPTION;
  m_signatureAlgorithm.SetViewOfTlv(basic, &c);
  if (!Next(c, basic, 0x03)) return QEM_E_EXCEPTION;
  m_signature.SetViewOfTlv(basic, &c);
  if (c.ReadNext(basic) == 0xA0) {
    m_certsContent.SetViewOfContent(basic, &c);
    CqemDerCursor list = Inside(c);
    if (!Next(list, basic, 0x30)) return QEM_E_EXCEPTION;
    CqemDerCursor item = Inside(list);
    // The loop ends when no further element can be read; elements that are not a SEQUENCE are
    // passed over.
    for (LONG tag = item.ReadNext(basic); tag > 0; tag = item.ReadNext(basic)) {
      if (tag != 0x30) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      if (basic.GetTlv(certificate->m_der, item) != 1) throw std::bad_alloc();
      (void)certificate->Decode();  // one that does not decode stays listed; the check reports it
      // Only lack of memory ends the parse here; any other result of AddUnique is ignored and the
      // next certificate is read.
      if (m_certs.AddUnique(std::move(certificate)) == QEM_E_MEMORY) throw std::bad_alloc();
    }
  }

  // ResponseData ::= SEQUENCE { version [0] DEFAULT v1, responderID, producedAt, responses,
  //                             responseExtensions [1] OPTIONAL }
  CqemDerCursor r = Inside(tbs);
  // The version is optional, so the tag is read ahead: 0xA0 is taken as the version and the next
  // tag fetched; otherwise the tag already read must be the responder id.
  LONG tag = r.ReadNext(basic);
  if (tag == 0xA0) {
    m_version.SetViewOfContent(basic, &r);
    tag = r.ReadNext(basic);
  }
  if (tag != 0xA1 && tag != 0xA2) return QEM_E_EXCEPTION;
  m_bResponderIdByName = tag == 0xA1 ? 1 : 0;
  m_responderId.SetViewOfContent(basic, &r);
  if (!Next(r, basic, 0x18)) return QEM_E_EXCEPTION;
  m_producedAt.SetViewOfTlv(basic, &r);
  if (!Next(r, basic, 0x30)) return QEM_E_EXCEPTION;
  m_responses.SetViewOfTlv(basic, &r);
  // Kept for reading the SingleResponse below, since r moves on to look for the extensions.
  const CqemDerCursor responses = r;
  if (r.ReadNext(basic) == 0xA1) {
    m_responseExtensionsElement.SetViewOfContent(basic, &r);
    if (m_responseExtensions.ReadDer(m_responseExtensionsElement) != QEM_S_OK)
      return QEM_E_EXCEPTION;
  }

  // Only the first entry is read here, and an empty list fails. SelectSingleResponse looks at the
  // others when this one is about another certificate.
  CqemDerCursor single = Inside(responses);
  if (!Next(single, basic, 0x30)) return QEM_E_EXCEPTION;
  return ReadSingleResponse(single);
}

// Used by ParseBasicResponse for the first entry and by SelectSingleResponse for a later one. The
// old entry is cleared first, so a failure leaves the new one partly read and never mixes two
// entries.
DWORD CqemOcspResponse::ReadSingleResponse(const CqemDerCursor& element) {
  // SingleResponse ::= SEQUENCE { certID, certStatus, thisUpdate, nextUpdate [0] OPTIONAL,
  //                               singleExtensions [1] OPTIONAL }
  // element was read in m_basicResponse; everything is a view into the image behind it.
  const CqemString& basic = m_basicResponse;
  ClearSingleResponse();
  m_singleResponse.SetViewOfTlv(basic, &element);
  CqemDerCursor c = Inside(element);
  if (!Next(c, basic, 0x30)) return QEM_E_EXCEPTION;
  m_certId.SetViewOfTlv(basic, &c);
  const LONG status = c.ReadNext(basic);
  // Both the primitive and the constructed form of choices 0 to 2 pass: good is usually 0x80 and
  // unknown 0x82, as they wrap a NULL, while revoked is 0xA1 because it holds a SEQUENCE.
  if (!((status >= 0x80 && status <= 0x82) || (status >= 0xA0 && status <= 0xA2)))
    return QEM_E_EXCEPTION;
  m_certStatus.SetViewOfTlv(basic, &c);
  m_lCertStatusTag = status;
  const CqemDerCursor statusElement = c;
  if (!Next(c, basic, 0x18)) return QEM_E_EXCEPTION;
  m_thisUpdate.SetViewOfTlv(basic, &c);
  // Both remaining elements are optional. If nextUpdate is absent, the tag read here may already
  // be the 0xA1 of the extensions, so it is read again only after a nextUpdate.
  LONG tag = c.ReadNext(basic);
  if (tag == 0xA0) {
    m_nextUpdate.SetViewOfContent(basic, &c);
    tag = c.ReadNext(basic);
  }
  if (tag == 0xA1) {
    m_singleExtensionsElement.SetViewOfContent(basic, &c);
    if (m_singleExtensions.ReadDer(m_singleExtensionsElement) != QEM_S_OK) return QEM_E_EXCEPTION;
  }

  if (status == 0xA1) {
    // RevokedInfo ::= SEQUENCE { revocationTime GeneralizedTime, revocationReason [0] OPTIONAL }
    CqemDerCursor revoked = Inside(statusElement);
    if (!Next(revoked, basic, 0x18)) return QEM_E_EXCEPTION;
    m_revocationTimeElement.SetViewOfTlv(basic, &revoked);
    if (m_revocationTime.ReadDer(m_revocationTimeElement) != QEM_S_OK) return QEM_E_EXCEPTION;
    // The reason is an ENUMERATED of one octet inside [0]: A0 03 0A 01 04 gives 4. Without it
    // m_lRevocationReason stays -1.
    if (revoked.ReadNext(basic) == 0xA0) {
      CqemDerCursor reason = Inside(revoked);
      if (!Next(reason, basic, 0x0A) || reason.m_dwContentLength != 1) return QEM_E_EXCEPTION;
      m_lRevocationReason = basic.GetData()[reason.m_dwContentOffset];
    }
  }
  // The two forms without a type OID get the basic one here, because IsGood and ListFields go by
  // m_responseType. The array is static, so the view does not depend on m_image.
  if (m_responseType.IsEmpty()) m_responseType.SetView(kOcspBasicOid, sizeof kOcspBasicOid);
  return QEM_S_OK;
}

CqemTime CqemOcspResponse::GetProducedAt() const {
  CqemTime time;
  if (m_producedAt.IsEmpty() || time.ReadDer(m_producedAt) != QEM_S_OK) return CqemTime();
  return time;
}

// By name the encoded Names are compared. By key the subjectKeyIdentifier is tried first, and the
// public key is hashed only when that does not match. An exception counts as no match.
DWORD CqemOcspResponse::IsFromResponder(const CqemCertificate& certificate) const noexcept {
  if (m_responderId.IsEmpty()) return 0;
  if (m_bResponderIdByName) return certificate.m_subjectName.IsEqual(m_responderId) ? 1 : 0;
  try {
    // KeyHash: the SHA-1 of the subjectPublicKey BIT STRING value (RFC 6960 4.2.1); CAs usually
    // put the same value in the subjectKeyIdentifier.
    const CqemString keyHash = ContentOf(m_responderId);
    CqemExtension* ski = nullptr;
    // The extension value wraps the key identifier in a second OCTET STRING. Removing one layer
    // leaves an element such as 04 14 and the hash, the form m_responderId has; the digest below
    // is bare and is therefore compared with keyHash.
    if (certificate.m_extensions.FindExtension(kQemIdSubjectKeyIdentifier, &ski) && ski &&
        ContentOf(ski->m_value).IsEqual(m_responderId))
      return 1;
    CqemString digest;
    if (!keyHash.IsEmpty() && CqemCertIdKeyHash(certificate, kQemIdSha1, digest) == QEM_S_OK &&
        digest.IsEqual(keyHash))
      return 1;
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return 0;
}

bool CqemOcspResponse::SignedBy(const CqemCertificate& certificate) const noexcept {
  const CqemString bits = ContentOf(m_signature);
  // Two octets are the least: the unused-bits octet, which is cut off below, and one octet of
  // signature.
  if (bits.GetLength() < 2 || m_tbsResponseData.IsEmpty() || m_signatureAlgorithm.IsEmpty() ||
      certificate.m_subjectPublicKeyInfo.IsEmpty())
    return false;
  CqemString signature;
  signature.SetViewAt(bits, 1, bits.GetLength() - 1);
  try {
    // The signed data is the whole tbsResponseData element with its tag and length, which is why
    // that part is kept as a full element and not as its content.
    return CqemCryptoProvider::Instance().VerifyByAlgorithm(
               m_tbsResponseData, m_signatureAlgorithm, signature,
               certificate.m_subjectPublicKeyInfo) == QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, false);
  }
}

// A failed certificate does not end the search, since the responder id can name several, for
// example with the same subject and different keys. Only carried certificates are tried, so 0 also
// results when the responder's certificate was not sent along.
DWORD CqemOcspResponse::VerifySignature() const noexcept {
  DWORD result = 0;
  for (DWORD i = 0; i < m_certs.GetCount(); ++i) {
    const CqemCertificate* certificate = m_certs.GetAt(i);
    if (!certificate || !IsFromResponder(*certificate)) continue;
    if (SignedBy(*certificate)) return QEM_S_OK;
    result = QEM_E_EXCEPTION;
  }
  return result;
}

DWORD CqemOcspResponse::IsGood() noexcept {
  if (!CqemSucceeded(Parse())) return QEM_E_EXCEPTION;
  // -1 is let through because the forms without an OCSPResponse around them carry no status.
  if (m_lResponseStatusValue != 0 && m_lResponseStatusValue != -1) return QEM_E_EXCEPTION;
  if (CqemOidToId(m_responseType) != kQemIdOcspBasic) return QEM_E_EXCEPTION;
  // The result 0, no carried certificate named, also passes. A caller that needs the signature
  // verified has to ask VerifySignature or SignedBy itself.
  return VerifySignature() == QEM_E_EXCEPTION ? QEM_E_EXCEPTION : QEM_S_OK;
}

// Rebuilds the CertID from the two certificates with the digest the response itself names, then
// compares it with m_certId. It reads only that member, which SelectSingleResponse relies on.
DWORD CqemOcspResponse::MatchesCertId(const CqemCertificate& certificate,
                                      const CqemCertificate& issuer) const noexcept {
  try {
    const LONG algorithm = CertIdHashAlgorithm(m_certId);
    if (algorithm == 0) return QEM_E_EXCEPTION;
    CqemString expected;
    if (CqemBuildCertId(expected, certificate, issuer, static_cast<DWORD>(algorithm)) != QEM_S_OK)
      return QEM_E_EXCEPTION;
    if (expected.IsEqual(m_certId)) return QEM_S_OK;
    // The same hashes and serial under an AlgorithmIdentifier written differently (NULL
    // parameters present or absent).
    CertIdParts got, want;
    if (SplitCertId(m_certId, got) && SplitCertId(expected, want) &&
        got.nameHash.IsEqual(want.nameHash) && got.keyHash.IsEqual(want.keyHash) &&
        got.serial.IsEqual(want.serial))
      return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return QEM_E_EXCEPTION;
}

// Parse must have succeeded before. When no entry matches, the current SingleResponse stays as it
// was.
bool CqemOcspResponse::SelectSingleResponse(const CqemCertificate& certificate,
                                            const CqemCertificate& issuer) {
  if (MatchesCertId(certificate, issuer) == QEM_S_OK) return true;
  // RFC 6960 4.2.2.3: a response may carry several SingleResponses; only one whose CertID is
  // the certificate's speaks about it.
  const CqemString& basic = m_basicResponse;
  if (m_responses.IsEmpty() || basic.IsEmpty()) return false;
  CqemDerCursor locate;
  // Both views lie in the same buffer, so the difference of their pointers is the offset of
  // responses in basic: starting at 40 and 120 in the image, they give position 80.
  locate.m_dwPosition = static_cast<DWORD>(m_responses.GetData() - basic.GetData());
  if (locate.ReadNext(basic) != 0x30) return false;
  CqemString current;
  // A second view of the current CertID, needed to put m_certId back after each trial.
  current.SetView(m_certId.GetData(), m_certId.GetLength());
  CqemDerCursor single = Inside(locate);
  for (LONG tag = single.ReadNext(basic); tag > 0; tag = single.ReadNext(basic)) {
    if (tag != 0x30) continue;
    CqemDerCursor inner = Inside(single);
    if (inner.ReadNext(basic) != 0x30) continue;
    CqemString certId;
    certId.SetViewOfTlv(basic, &inner);
    // Equal start addresses mean the same element, not merely an equal CertID.
    if (certId.GetData() == current.GetData()) continue;  // tried above
    // MatchesCertId takes no CertID argument, so the candidate is put into m_certId for the call
    // and the old view restored right after it, whatever the result.
    m_certId.SetView(certId.GetData(), certId.GetLength());
    const bool matches = MatchesCertId(certificate, issuer) == QEM_S_OK;
    m_certId.SetView(current.GetData(), current.GetLength());
    // The first match decides: if its entry cannot be read, the result is false and later entries
    // are not tried.
    if (matches) return ReadSingleResponse(single) == QEM_S_OK;
  }
  return false;
}
