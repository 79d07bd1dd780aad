// CqemSignerInfo: reading one SignerInfo from a stream and checking its digest and signature;
// what its attributes carry, the algorithm suitability of its checks, its status and flags.
#include "core/cms/signer_info.h"

#include <memory>
#include <new>

#include "core/base/der_cursor.h"
#include "core/base/exception.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_content.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signature_verdict.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_text.h"
#include "platform/contract/verify_codes.h"

namespace {

// Holds one SignerInfo as byte strings taken from a stream and answers later questions from them.
// Read fills the identifier, algorithm, attribute and signature fields; GetAttribute is the lookup
// through which the message digest, signing time, revocation values and attribute certificates are
// found. CheckMessageDigest and VerifySignature leave their outcome in result fields that
// CheckAlgorithms, GetStatus and GetSummaryFlags judge, so the checks have to run before the
// judgements. The signer certificate counts as present only while its DER image is not empty.
constexpr DWORD kDigestInfoFailure = 0xE100FFF2u;

// 1.2.840.113549.1.9.4 id-messageDigest and 1.2.840.113549.1.9.16.2.24 id-aa-ets-revocationValues.
constexpr BYTE kMessageDigestOid[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                        0xF7, 0x0D, 0x01, 0x09, 0x04};
// The tag and length bytes belong to the constant, because GetAttribute compares whole OID
// elements and not just their content.
constexpr BYTE kRevocationValuesOid[13] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x01, 0x09, 0x10, 0x02, 0x18};

// Turns a failed copy into std::bad_alloc, so a caller never searches with a half-made OID. Read
// and GetMessageDigest can therefore throw as well as return a status.
CqemString Bytes(const BYTE* data, DWORD length) {
  CqemString s;
  if (s.SetBytes(data, length) != 1) throw std::bad_alloc();
  return s;
}

// 1.2.840.113549.1.9.5 signingTime.
constexpr BYTE kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x09, 0x05};

constexpr DWORD kHashUse = 0x800000u;
constexpr DWORD kSignatureUse = 0x8000u;

}  // namespace

CqemSignerInfo::CqemSignerInfo() = default;
CqemSignerInfo::~CqemSignerInfo() = default;

// Walks the fields in their fixed order with a cursor of its own and gives up with 0 at the first
// unexpected tag. Fields stored before that point keep their values, so after a 0 the object may
// be partly filled.
DWORD CqemSignerInfo::Read(CqemA1Input& input, CqemA1Cursor& cursor) {
  using qem::cms::AlgorithmId;
  CqemA1Cursor field = qem::cms::Inside(cursor);
  DWORD result = 0;
  if (field.ReadNext(input) != 0x02 || m_version.ReadFromStream(input, field) == 0) return 0;
  // The elements kept as bytes are accepted only with a definite length; an indefinite one ends
  // the reading with 0.
  if (field.ReadNext(input) != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, m_sidDer) != QEM_S_OK)
    return 0;
  if (field.ReadNext(input) != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, m_digestAlgorithmDer) != QEM_S_OK)
    return 0;
  m_lDigestAlgorithmId = AlgorithmId(m_digestAlgorithmDer);
  LONG tag = field.ReadNext(input);
  // The signed attributes are optional. When [0] is absent, the tag just read already belongs to
  // the signature algorithm, which is why the next tag is read only inside this branch.
  if (tag == 0xA0) {
    if (field.m_bIndefinite || field.GetContent(input, m_signedAttributes) != QEM_S_OK) return 0;
    tag = field.ReadNext(input);
  }
  if (tag != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, m_signatureAlgorithmDer) != QEM_S_OK)
    return 0;
  m_lSignatureAlgorithmId = AlgorithmId(m_signatureAlgorithmDer);
  if (field.ReadNext(input) != 0x04 || field.m_bIndefinite ||
      field.GetContent(input, m_signature) != QEM_S_OK)
    return 0;
  result = QEM_S_OK;

  // Looks ahead with a copy, since [1] is optional. If something else follows the signature, field
  // still stands at the signature and the walk to the end marker below meets that element again.
  CqemA1Cursor next(field);
  tag = next.ReadNext(input);
  if (tag == 0xA1 && !next.m_bIndefinite) {
    if (next.GetContent(input, m_unsignedAttributes) != QEM_S_OK) return 0;
    field = next;
  }
  if (cursor.m_bIndefinite) {
    // A streamed SignerInfo ends at its marker: whatever else it holds is passed over.
    while ((tag = field.ReadNext(input)) > 0)
      if (!qem::cms::Skip(input, field)) return 0;
    // The loop ends on 0, the end marker, or on a negative tag, when the input ran out before the
    // marker. Only the marker closes an indefinite SEQUENCE properly.
    if (tag != 0) return 0;
    // The caller cannot work out the end of an indefinite SEQUENCE from its header, so its cursor
    // is moved behind the marker. With a definite length the cursor is left as it came.
    cursor.m_dwPosition = field.m_dwPosition;
  }

  // The revocation values are an extra: a missing or malformed attribute leaves m_revocationValues
  // as it was and does not change the result of the reading.
  CqemString values;
  if (!m_unsignedAttributes.IsEmpty() &&
      GetAttribute(FALSE, Bytes(kRevocationValuesOid, sizeof kRevocationValuesOid), values) ==
          QEM_S_OK)
    m_revocationValues.MoveFrom(values);
  return result;
}

// Walks the attribute SEQUENCEs of the chosen set from its start on each call and stops at the
// first element that is not a SEQUENCE. An attribute without a readable OID is passed over.
DWORD CqemSignerInfo::GetAttribute(BOOL signedAttributes, const CqemString& oidDer, CqemString& out,
                                   DWORD skip) const {
  const CqemString& set = signedAttributes ? m_signedAttributes : m_unsignedAttributes;
  CqemDerCursor attribute;
  CqemString oid;
  while (set.ReadTlv(attribute) == 0x30) {
    CqemDerCursor part;
    part.SetToElement(attribute);
    if (set.ReadTlvInside(part) != 0x06 || set.GetTlv(oid, part) != 1) continue;
    if (oid.IsEqual(oidDer) == 0) continue;
    // Only matches use up skip. With skip 1 and attributes A, B, A, a search for A passes over the
    // first, ignores B and returns the third.
    if (skip > 0) {
      --skip;
      continue;
    }
    // part stands on the OID, so this reads its sibling, the value SET. The caller gets the
    // content without the SET header and reads the first value from its start.
    if (set.ReadTlv(part) != 0x31) return 0;
    return set.GetTlvContent(out, part) == 1 ? QEM_S_OK : QEM_E_MEMORY;
  }
  return 0;
}

DWORD CqemSignerInfo::GetMessageDigest(CqemString& out) const {
  out.Free();
  CqemString values;
  if (GetAttribute(TRUE, Bytes(kMessageDigestOid, sizeof kMessageDigestOid), values) != QEM_S_OK)
    return 0;
  CqemDerCursor cursor;
  if (values.ReadTlv(cursor) != 0x04) return 0;
  return values.GetTlvContent(out, cursor) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

// Compares the digest computed over the content with the one the signer put in the signed
// attributes. It says nothing about the signature, which covers those attributes and is checked by
// VerifySignature.
DWORD CqemSignerInfo::CheckMessageDigest(CqemCmsContent& content) {
  if (m_signedAttributes.IsEmpty()) {
    m_lDigestResult = 0;
    return QEM_S_OK;
  }
  // Set before the first test, so each early return below leaves the check marked as failed, even
  // if an earlier run had matched.
  m_lDigestResult = -1;
  if (CqemIsDigestAlgorithm(m_lDigestAlgorithmId) == FALSE) return 0;
  CqemString expected;
  if (GetMessageDigest(expected) != QEM_S_OK) return QEM_E_INVALID_PARAMETER;
  const DWORD digested = content.Digest(static_cast<DWORD>(m_lDigestAlgorithmId));
  if (!CqemSucceeded(digested)) return digested;
  if (content.m_currentDigest.IsEqual(expected) == 0) return 0;
  m_lDigestResult = 1;
  return QEM_S_OK;
}

// Chooses the scheme, then the bytes that were signed, then asks the crypto provider. The result
// fields are reset first, so m_lSignatureResult becomes 1 only when the end is reached.
DWORD CqemSignerInfo::VerifySignature(CqemCmsContent& content, const CqemCertificate* certificate) {
  m_lSignatureResult = -1;
  m_lSchemeKind = 0;
  m_verifyDetail.Free();
  if (certificate == nullptr) return QEM_E_NULL_POINTER;
  if (m_signature.IsEmpty() || m_signatureAlgorithmDer.IsEmpty())
    return QEM_E_VERIFY_SIGNATURE_FAILED;

  int kind = 0;
  LONG algorithmId = CqemSignatureAlgFromDer(m_signatureAlgorithmDer, kind);
  m_lPadKind = kind == kQemSignatureKindRsaPss ? 3 : 0;
  if (m_lPadKind == 0) {
    // rsaEncryption names the key, not the scheme: the digest algorithm completes it.
    const LONG rsa = CqemRsaSignatureAlgFromDigest(m_digestAlgorithmDer, m_signatureAlgorithmDer);
    // A positive id from the digest and key algorithms replaces the one read from the signature
    // algorithm alone; otherwise the first id stands and must itself be a signature algorithm.
    if (rsa > 0) algorithmId = rsa;
    if (CqemIsSignatureAlgorithm(algorithmId) == FALSE) return QEM_E_INVALID_PARAMETER;
  }
  if (certificate->m_der.IsEmpty()) return 0;
  const CqemString& publicKey = certificate->m_subjectPublicKeyInfo;

  try {
    CqemString data;
    if (!m_signedAttributes.IsEmpty()) {
      // The signature covers the attributes encoded as a SET, while the message carries them under
      // [0]. The stored content is therefore wrapped again with tag 0x31; hashing it under 0xA0
      // would make good signatures fail.
      if (m_signedAttributes.WrapTlv(0x31, data) != 1) return QEM_E_MEMORY;
    } else if (content.m_bKind == CqemCmsContent::kMemory) {
      data = content.m_data;
    } else if (content.m_bKind == CqemCmsContent::kFile) {
      // The service checks data in memory only, so the range is read for it.
      const DWORD offset = content.m_lOffset < 0 ? 0 : static_cast<DWORD>(content.m_lOffset);
      // Negative values become 0 before the cast, because -1 as a DWORD would be 4294967295.
      const DWORD length = content.m_lLength < 0 ? 0 : static_cast<DWORD>(content.m_lLength);
      if (data.LoadFile(content.m_data.GetText(), offset, length) != 1) return kDigestInfoFailure;
    } else if (content.m_bKind == CqemCmsContent::kDigestOnly) {
      return QEM_E_NOT_SUPPORTED;
    } else {
      return QEM_E_INVALID_PARAMETER;
    }
    // Content without a buffer gets an empty one here, so that zero bytes of data can still go to
    // the provider.
    if (data.GetData() == nullptr && data.Allocate(0) != 1) return QEM_E_MEMORY;

    CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
    DWORD verified = 0;
    if (m_lPadKind == 3) {
      // PSS takes its parameters from the algorithm's DER, so the whole element is passed instead
      // of an id. This branch leaves m_lSchemeKind and m_verifyDetail at their reset values.
      verified = provider.VerifySignaturePSS(m_signatureAlgorithmDer, data, m_signature, publicKey);
    } else {
      verified = provider.VerifySignature(static_cast<DWORD>(algorithmId), data, m_signature,
                                          publicKey, &m_lSchemeKind, m_verifyDetail);
    }
    if (verified != QEM_S_OK) return QEM_E_VERIFY_SIGNATURE_FAILED;
  } catch (const CqemException& e) {
    // An exception carrying code 0 is reported as a failed verification, so the caller still gets
    // an error code.
    return e.GetCode() != 0 ? e.GetCode() : QEM_E_VERIFY_SIGNATURE_FAILED;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  m_lSignatureResult = 1;
  return QEM_S_OK;
}

// Copies only the DER image and decodes it anew; other state of the given certificate, such as
// earlier check results, is not carried over by this method.
DWORD CqemSignerInfo::SetSignerCertificate(const CqemCertificate& certificate) {
  m_signerCertificate.m_der = certificate.m_der;
  if (m_signerCertificate.Decode() == 1) return 1;
  // An image that does not decode must not stay, since a non-empty m_der is what marks the signer
  // certificate as found.
  m_signerCertificate.m_der.Free();
  return 0;
}

DWORD CqemSignerInfo::GetSigningTime(CqemTime& out) const {
  out = CqemTime();
  CqemString oid;
  (void)oid.SetBytes(kSigningTimeOid, sizeof kSigningTimeOid);
  CqemString values;
  if (GetAttribute(TRUE, oid, values) != QEM_S_OK) return 0;
  return out.ReadDer(values);
}

DWORD CqemSignerInfo::GetRevocationValues(CqemString& out) const {
  out.Free();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.SetBytes(m_revocationValues.GetData(), m_revocationValues.GetLength()) == 1 ? QEM_S_OK
                                                                                         : 0;
}

DWORD CqemSignerInfo::GetRevocationValues(CqemRevocationValues& out) const {
  out.Reset();
  if (m_revocationValues.IsEmpty()) return 0;
  return out.ReadDer(m_revocationValues) == QEM_S_OK ? QEM_S_OK : 0;
}

// The object owns the record and hands out the same pointer on later calls. A failed read is not
// remembered, so the next call tries again.
CqemRevocationValues* CqemSignerInfo::GetRevocationRecord() {
  if (m_revocationRecord) return m_revocationRecord.get();
  auto record = std::make_unique<CqemRevocationValues>();
  if (GetRevocationValues(*record) != QEM_S_OK) return nullptr;
  m_revocationRecord = std::move(record);
  return m_revocationRecord.get();
}

DWORD CqemSignerInfo::GetVerifyDetail(CqemString& detail, LONG& schemeKind) const {
  detail = m_verifyDetail;
  schemeKind = m_lSchemeKind;
  return QEM_S_OK;
}

DWORD CqemSignerInfo::GetSid(CqemString& out) const {
  out.Free();
  if (m_sidDer.IsEmpty()) return 0;
  return out.SetBytes(m_sidDer.GetData(), m_sidDer.GetLength()) == 1 ? QEM_S_OK : 0;
}

CqemCertList& CqemSignerInfo::GetAttributeCertificates() {
  if (!m_attributeCertificates) m_attributeCertificates = std::make_unique<CqemCertList>();
  if (m_attributeCertificates->GetCount() > 0) return *m_attributeCertificates;
  static constexpr BYTE kAttributeCertificateOid[5] = {0x06, 0x03, 0x55, 0x04, 0x3A};  // 2.5.4.58
  CqemString oid;
  if (oid.SetBytes(kAttributeCertificateOid, sizeof kAttributeCertificateOid) != 1)
    throw std::bad_alloc();
  CqemString value;
  // n is the number of matches to skip, so each turn fetches the next attribute with this OID
  // until the lookup fails.
  for (DWORD n = 0; GetAttribute(TRUE, oid, value, n) == QEM_S_OK; ++n) {
    auto certificate = std::make_unique<CqemCertificate>();
    if (certificate->m_der.SetBytes(value.GetData(), value.GetLength()) != 1)
      throw std::bad_alloc();
    if (certificate->Decode() != 1) continue;
    CqemCertificate* added = certificate.get();
    if (m_attributeCertificates->AddUnique(std::move(certificate)) != QEM_S_OK) continue;
    if (!m_signerCertificate.m_der.IsEmpty()) (void)added->LinkHolder(&m_signerCertificate);
  }
  return *m_attributeCertificates;
}

DWORD CqemSignerInfo::GetAlgorithmOids(CqemString& digestOid, CqemString& signatureOid,
                                       BOOL onlyVerified) const {
  digestOid.Free();
  signatureOid.Free();
  // With onlyVerified, a digest result of 0 (no signed attributes) leaves digestOid empty without
  // an error, and the signature text can still follow.
  if (!(onlyVerified && m_lDigestResult != 1) &&
      (CqemAlgIdToOid(m_lDigestAlgorithmId, digestOid) != QEM_S_OK || digestOid.IsEmpty()))
    return QEM_E_EXCEPTION;
  if (onlyVerified && m_lSignatureResult != 1) return QEM_S_OK;
  LONG id = 0;
  if (CqemResolveSignatureAlgorithm(id, &m_signatureAlgorithmDer, &m_digestAlgorithmDer) !=
          QEM_S_OK ||
      CqemAlgIdToOid(id, signatureOid) != QEM_S_OK || signatureOid.IsEmpty())
    return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

// Uses the stored signer certificate, or else looks one up by the sid for this call only. Both
// checks must have run before, as their results decide which algorithms are judged.
DWORD CqemSignerInfo::CheckAlgorithms(const CqemCertList& certificates) {
  const CqemCertificate* certificate = nullptr;
  if (!m_signerCertificate.m_der.IsEmpty()) {
    certificate = &m_signerCertificate;
  } else {
    CqemCertificate* found = nullptr;
    if (certificates.FindByIssuerAndSerial(m_sidDer, &found) == QEM_S_OK) certificate = found;
  }
  m_lDigestAlgorithmSuitability = 0;
  m_lSignatureAlgorithmSuitability = 0;
  if (!certificate) return 0;

  m_catalogueDescription.Free();
  m_catalogueVersion.Free();
  m_suitableUntilText.Free();
  // Both fields stay at -1 if one of the next steps fails, which sets that case apart from the 0
  // for a missing certificate.
  m_lDigestAlgorithmSuitability = -1;
  m_lSignatureAlgorithmSuitability = -1;
  if (!(certificate->m_dwDetailFlags & 1)) return QEM_E_EXCEPTION;
  CqemAlgorithmCatalogue catalogue;
  if (catalogue.GetDescription(m_catalogueDescription, m_catalogueVersion) != QEM_S_OK)
    return QEM_E_EXCEPTION;
  CqemString digestOid;
  CqemString signatureOid;
  if (GetAlgorithmOids(digestOid, signatureOid, TRUE) != QEM_S_OK) return QEM_E_EXCEPTION;

  // Both start as suitable and are passed to the catalogue for each trust attribute, so a value
  // set under one attribute is carried into the next turn. A check that did not give 1 is not
  // judged here and its field stays 1.
  m_lDigestAlgorithmSuitability = 1;
  m_lSignatureAlgorithmSuitability = 1;
  for (DWORD i = 0; i < certificate->m_trustAttributes.GetCount(); ++i) {
    CqemString* attribute = nullptr;
    CqemString profile;
    if (certificate->m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute ||
        CqemOidToText(*attribute, profile) != QEM_S_OK)
      continue;
    if (m_lDigestResult == 1)
      (void)catalogue.CheckHash(m_lDigestAlgorithmSuitability, m_suitableUntilText,
                                profile.GetText(), digestOid.GetText(), kHashUse);
    if (m_lSignatureResult == 1)
      (void)catalogue.CheckSignature(m_lSignatureAlgorithmSuitability, m_suitableUntilText,
                                     profile.GetText(), signatureOid.GetText(), kSignatureUse,
                                     certificate->m_subjectPublicKeyInfo);
  }
  return QEM_S_OK;
}

qem::cms::SignatureChecks CqemSignerInfo::Checks() const noexcept {
  // The values are matched by position, so their order has to follow that of SignatureChecks.
  return {m_lDigestResult, m_lSignatureResult, m_lDigestAlgorithmSuitability,
          m_lSignatureAlgorithmSuitability, m_bTrustLevel};
}

// A signer whose certificate was never found has none, whatever an empty record holds.
DWORD CqemSignerInfo::GetStatus() const noexcept {
  return qem::cms::SignatureStatus(
      Checks(), m_signerCertificate.m_der.IsEmpty() ? nullptr : &m_signerCertificate);
}

DWORD CqemSignerInfo::GetSummaryFlags() const noexcept {
  return qem::cms::SignatureSummaryFlags(
      Checks(), m_signerCertificate.m_der.IsEmpty() ? nullptr : &m_signerCertificate);
}
