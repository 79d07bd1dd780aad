// CqemCmsReader: a SignedData read from a stream into plain records.
#include "core/cms/cms_reader.h"

#include <new>

#include "core/base/result_codes.h"
#include "core/crypto/digest.h"
#include "core/cms/internal/stream_walk.h"
#include "core/crypto/crypto_provider.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"

namespace {

constexpr BYTE kPkcs7Prefix[10] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
constexpr BYTE kRevocationValuesOid[13] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x01, 0x09, 0x10, 0x02, 0x18};
constexpr BYTE kMessageDigestOid[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                        0xF7, 0x0D, 0x01, 0x09, 0x04};
constexpr DWORD kLastSigner = 0xFFFFFFFFu;

// The digests a signed package may name, with the RSA PKCS#1 v1.5 signature of each.
struct StrongDigest {
  LONG digestId;
  LONG rsaSignatureId;
};
constexpr StrongDigest kStrongDigests[] = {
    {kQemIdSha256, kQemIdSha256WithRsa},
    {kQemIdSha384, kQemIdSha384WithRsa},
    {kQemIdSha512, kQemIdSha512WithRsa},
};

const StrongDigest* FindStrongDigest(LONG digestId) {
  for (const auto& d : kStrongDigests)
    if (d.digestId == digestId) return &d;
  return nullptr;
}
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----";

void Check(DWORD rc) {
  if (rc != 1) throw std::bad_alloc();
}

// A cursor reading the elements inside the element outer read last in source.
CqemDerCursor Inside(const CqemDerCursor& outer) {
  CqemDerCursor inner;
  inner.SetToElement(outer);
  return inner;
}

// The first element inside the cursor's element.
LONG First(const CqemString& source, CqemDerCursor& inner) { return source.ReadTlvInside(inner); }

// Turns PEM or bare base64 text into the bytes it stands for; other images stay.
void DecodeText(CqemString& image) {
  if (image.StartsWithBytes(kPemBegin, sizeof kPemBegin - 1) != 0) {
    DWORD start = sizeof kPemBegin - 1;
    while (start < image.GetLength() &&
           (image.GetData()[start] == '\r' || image.GetData()[start] == '\n'))
      ++start;
    const LONG end = image.Find(kPemEnd, static_cast<LONG>(start));
    CqemString text;
    Check(image.Mid(text, start,
                    end < 0 ? image.GetLength() - start : static_cast<DWORD>(end) - start));
    Check(image.Base64Decode(text));
  } else if (image.GetLength() > 0 && image.GetData()[0] == 'M') {
    CqemString text(image);
    Check(image.Base64Decode(text));
  }
}

// The attribute values (SET content) of every attribute with this OID element, or of every
// attribute whose OID has this id (oid null).
void CollectAttributes(const CqemString& attributes, const CqemString* oid, LONG id,
                       std::vector<CqemString>& out) {
  CqemDerCursor attribute;
  CqemString type;
  while (attributes.ReadTlv(attribute) == 0x30) {
    CqemDerCursor part = Inside(attribute);
    if (First(attributes, part) != 0x06 || attributes.GetTlv(type, part) != 1) continue;
    if (oid ? type.IsEqual(*oid) == 0 : CqemOidToId(type) != id) continue;
    if (attributes.ReadTlv(part) != 0x31) continue;
    CqemString values;
    Check(attributes.GetTlvContent(values, part));
    out.push_back(std::move(values));
  }
}

// The OCSP responses of a RevocationValues (RFC 5126 6.3.4): each BasicOCSPResponse of ocspVals [1].
void ReadOcspResponses(const CqemString& values, std::vector<CqemString>& out) {
  CqemDerCursor outer;
  if (values.ReadTlv(outer) != 0x30) return;
  CqemDerCursor field = Inside(outer);
  for (LONG tag = First(values, field); tag > 0; tag = values.ReadTlv(field)) {
    if (tag != 0xA1) continue;  // [0] revocation lists and [2] others are not kept
    CqemDerCursor list = Inside(field);
    if (First(values, list) != 0x30) return;
    CqemDerCursor response = Inside(list);
    for (LONG t = First(values, response); t == 0x30; t = values.ReadTlv(response)) {
      CqemString element;
      Check(values.GetTlv(element, response));
      out.push_back(std::move(element));
    }
  }
}

// One SignerInfo, the cursor on its SEQUENCE. false when a field is missing.
bool ReadSigner(CqemA1Input& input, CqemA1Cursor& cursor, CqemCmsReaderSigner& signer) {
  using qem::cms::AlgorithmId;
  CqemA1Cursor field = qem::cms::Inside(cursor);
  if (field.ReadNext(input) != 0x02 || field.GetTlv(input, signer.m_version) != QEM_S_OK)
    return false;
  if (field.ReadNext(input) != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, signer.m_sid) != QEM_S_OK)
    return false;
  if (field.ReadNext(input) != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, signer.m_digestAlgorithm) != QEM_S_OK)
    return false;
  signer.m_lDigestAlgorithmId = AlgorithmId(signer.m_digestAlgorithm);
  LONG tag = field.ReadNext(input);
  if (tag == 0xA0) {
    if (field.m_bIndefinite || field.GetContent(input, signer.m_signedAttributes) != QEM_S_OK)
      return false;
    tag = field.ReadNext(input);
  }
  if (tag != 0x30 || field.m_bIndefinite ||
      field.GetTlv(input, signer.m_signatureAlgorithm) != QEM_S_OK)
    return false;
  signer.m_lSignatureAlgorithmId = AlgorithmId(signer.m_signatureAlgorithm);
  if (field.ReadNext(input) != 0x04 || field.m_bIndefinite ||
      field.GetContent(input, signer.m_signature) != QEM_S_OK)
    return false;
  if (field.ReadNext(input) == 0xA1 && !field.m_bIndefinite &&
      field.GetContent(input, signer.m_unsignedAttributes) != QEM_S_OK)
    return false;
  if (cursor.m_bIndefinite && !qem::cms::Skip(input, cursor)) return false;

  CqemString oid;
  Check(oid.SetBytes(kRevocationValuesOid, sizeof kRevocationValuesOid));
  std::vector<CqemString> revocationValues;
  CollectAttributes(signer.m_unsignedAttributes, &oid, 0, revocationValues);
  if (!revocationValues.empty())
    ReadOcspResponses(revocationValues.front(), signer.m_ocspResponses);
  CollectAttributes(signer.m_signedAttributes, nullptr, kQemIdSignatureTimeStampToken,
                    signer.m_timeStampTokens);
  CollectAttributes(signer.m_unsignedAttributes, nullptr, kQemIdSignatureTimeStampToken,
                    signer.m_timeStampTokens);
  return true;
}

}  // namespace

DWORD CqemCmsReaderCertificate::Parse() {
  try {
    DecodeText(m_der);
    CqemDerCursor outer;
    if (m_der.ReadTlv(outer) != 0x30) return 0;
    {
      // ContentInfo-like wrapper: SEQUENCE { OID, [0] { Certificate } }.
      CqemDerCursor probe = Inside(outer);
      if (First(m_der, probe) == 0x06 && m_der.ReadTlv(probe) == 0xA0) {
        CqemDerCursor inner = Inside(probe);
        if (First(m_der, inner) != 0x30) return 0;
        CqemString certificate;
        Check(m_der.GetTlv(certificate, inner));
        m_der.MoveFrom(certificate);
        outer.Init();
        if (m_der.ReadTlv(outer) != 0x30) return 0;
      }
    }
    CqemDerCursor part = Inside(outer);
    if (First(m_der, part) != 0x30) return 0;
    Check(m_der.GetTlv(m_tbs, part));
    CqemDerCursor tbs = Inside(part);
    if (m_der.ReadTlv(part) != 0x30) return 0;
    Check(m_der.GetTlv(m_signatureAlgorithm, part));
    m_lSignatureAlgorithmId = qem::cms::AlgorithmId(m_signatureAlgorithm);
    if (m_der.ReadTlv(part) != 0x03) return 0;
    Check(m_der.GetTlvContent(m_signature, part));
    if (m_signature.GetLength() > 0 && m_signature.GetData()[0] == 0)
      Check(m_signature.MidFrom(m_signature, 1));
    const bool outerUsedUp = m_der.ReadTlv(part) == -1;

    // The first field tells a certificate: [0] version, or a v1 serial followed by its
    // signature AlgorithmIdentifier.
    LONG tag = First(m_der, tbs);
    m_bKind = kNotCertificate;
    if (tag == 0xA0) {
      CqemDerCursor version = Inside(tbs);
      if (First(m_der, version) != 0x02) return 0;
      CqemString value;
      Check(m_der.GetTlvContent(value, version));
      m_lVersion = value.GetLength() == 1 ? value.GetData()[0] + 1 : 1;
      m_bKind = kCertificate;
      tag = m_der.ReadTlv(tbs);
    } else if (tag == 0x02) {
      CqemDerCursor next(tbs);
      CqemDerCursor algorithm;
      if (m_der.ReadTlv(next) == 0x30 &&
          (algorithm = Inside(next), First(m_der, algorithm) == 0x06))
        m_bKind = kCertificate;
    }
    if (m_bKind != kCertificate) return 0;
    if (tag != 0x02) return 0;
    Check(m_der.GetTlv(m_serialNumber, tbs));
    if (m_der.ReadTlv(tbs) != 0x30) return 0;  // signature, the outer one counts
    if (m_der.ReadTlv(tbs) != 0x30) return 0;
    Check(m_der.GetTlv(m_issuer, tbs));
    if (m_der.ReadTlv(tbs) != 0x30) return 0;
    Check(m_der.GetTlv(m_validity, tbs));
    {
      CqemDerCursor time = Inside(tbs);
      CqemString element;
      if (!CqemSucceeded(First(m_der, time))) return 0;
      Check(m_der.GetTlv(element, time));
      (void)m_notBefore.ReadDer(element);
      if (m_der.ReadTlv(time) <= 0) return 0;
      Check(m_der.GetTlv(element, time));
      (void)m_notAfter.ReadDer(element);
    }
    if (m_der.ReadTlv(tbs) != 0x30) return 0;
    Check(m_der.GetTlv(m_subject, tbs));
    if (m_der.ReadTlv(tbs) != 0x30) return 0;
    Check(m_der.GetTlv(m_subjectPublicKeyInfo, tbs));
    tag = m_der.ReadTlv(tbs);
    while (tag == 0x81 || tag == 0x82 || tag == 0xA1 || tag == 0xA2) tag = m_der.ReadTlv(tbs);
    if (tag == 0xA3) {
      Check(m_der.GetTlv(m_extensions, tbs));
      CqemDerCursor list = Inside(tbs);
      if (First(m_der, list) != 0x30) return 0;
      CqemDerCursor extension = Inside(list);
      for (LONG t = First(m_der, extension); t == 0x30; t = m_der.ReadTlv(extension)) {
        CqemCmsReaderExtension record;
        CqemDerCursor field = Inside(extension);
        if (First(m_der, field) != 0x06) return 0;
        Check(m_der.GetTlv(record.m_oid, field));
        record.m_lId = CqemOidToId(record.m_oid);
        LONG f = m_der.ReadTlv(field);
        if (f == 0x01) {
          CqemString flag;
          Check(m_der.GetTlvContent(flag, field));
          record.m_bCritical = flag.GetLength() == 1 && flag.GetData()[0] != 0 ? 1 : 0;
          f = m_der.ReadTlv(field);
        }
        if (f != 0x04) return 0;
        Check(m_der.GetTlv(record.m_value, field));
        m_extensionRecords.push_back(std::move(record));
      }
      tag = m_der.ReadTlv(tbs);
    }
    if (m_issuer.IsEqual(m_subject) != 0) m_bKind = kSelfIssued;
    return tag == -1 && outerUsedUp ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD CqemCmsReaderSigner::GetOcspResponse(LONG index, CqemString& out) const {
  if (m_ocspResponses.empty()) return 0;
  if (index == -1) index = static_cast<LONG>(m_ocspResponses.size()) - 1;
  if (index < 0 || static_cast<size_t>(index) >= m_ocspResponses.size()) return 0;
  out = m_ocspResponses[static_cast<size_t>(index)];
  return QEM_S_OK;
}

CqemCmsReader::~CqemCmsReader() = default;

DWORD CqemCmsReader::Read(CqemA1Input& input) {
  using qem::cms::Inside;
  if (input.GetSize() == 0 || input.Seek(0, 0) != QEM_S_OK) return 0;
  try {
    CqemA1Cursor cursor;
    if (cursor.ReadNext(input) != 0x30) return QEM_S_OK;
    CqemA1Cursor outer = Inside(cursor);
    CqemString type;
    if (outer.ReadNext(input) != 0x06 || outer.GetTlv(input, type) != QEM_S_OK) return QEM_S_OK;
    if (type.GetLength() <= 10 || type.StartsWithBytes(kPkcs7Prefix, sizeof kPkcs7Prefix) == 0 ||
        type.GetData()[10] != 0x02)
      return QEM_S_OK;
    m_contentInfoType.MoveFrom(type);
    if (outer.ReadNext(input) != 0xA0) return 0;
    CqemA1Cursor explicitTag = Inside(outer);
    if (explicitTag.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor field = Inside(explicitTag);
    if (field.ReadNext(input) != 0x02 || field.GetTlv(input, m_version) != QEM_S_OK) return 0;
    if (field.ReadNext(input) != 0x31 || field.GetContent(input, m_digestAlgorithms) != QEM_S_OK)
      return 0;

    // The content record: type, then the bytes of an OCTET STRING, a SEQUENCE or the joined
    // segments of a constructed OCTET STRING.
    if (field.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor encap = Inside(field);
    if (encap.ReadNext(input) != 0x06 || encap.GetTlv(input, m_content.m_type) != QEM_S_OK)
      return 0;
    LONG tag = encap.ReadNext(input);
    if (tag == 0xA0) {
      CqemA1Cursor inner = Inside(encap);
      tag = inner.ReadNext(input);
      m_content.m_dwOffset = inner.m_dwContentOffset;
      if (tag == 0x24) {
        CqemA1Cursor segment = Inside(inner);
        CqemString piece;
        for (LONG t = segment.ReadNext(input); t == 0x04; t = segment.ReadNext(input)) {
          if (segment.GetContent(input, piece) != QEM_S_OK) return 0;
          m_content.m_data.AppendString(piece);
        }
        if (!qem::cms::Skip(input, inner)) return 0;
      } else if (tag == 0x04 || tag == 0x30) {
        if (inner.m_bIndefinite || inner.GetContent(input, m_content.m_data) != QEM_S_OK) return 0;
      } else {
        return 0;
      }
      m_content.m_dwLength = m_content.m_data.GetLength();
      m_content.m_bKind = 1;
      if (!qem::cms::Skip(input, encap)) return 0;
      tag = encap.ReadNext(input);
    } else {
      m_content.m_bTypeOnly = 1;
    }
    if (!qem::cms::Skip(input, field)) return 0;

    tag = field.ReadNext(input);
    if (tag == 0xA0) {
      CqemA1Cursor child = Inside(field);
      for (LONG t = child.ReadNext(input); t == 0x30 && !child.m_bIndefinite;
           t = child.ReadNext(input)) {
        auto certificate = std::make_unique<CqemCmsReaderCertificate>();
        if (child.GetTlv(input, certificate->m_der) != QEM_S_OK) return 0;
        (void)certificate->Parse();
        m_certificates.push_back(std::move(certificate));
      }
      if (!qem::cms::Skip(input, field)) return 0;
      tag = field.ReadNext(input);
    }
    if (tag == 0xA1) {
      if (!qem::cms::Skip(input, field)) return 0;
      tag = field.ReadNext(input);
    }
    if (tag != 0x31) return 0;
    CqemA1Cursor signers = Inside(field);
    for (LONG t = signers.ReadNext(input); t == 0x30; t = signers.ReadNext(input)) {
      auto signer = std::make_unique<CqemCmsReaderSigner>();
      if (ReadSigner(input, signers, *signer)) m_signers.push_back(std::move(signer));
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD CqemCmsReaderSigner::CheckMessageDigest(const CqemCmsReaderContent& content) const noexcept {
  try {
    if (m_signedAttributes.IsEmpty()) return QEM_S_OK;
    if (!FindStrongDigest(m_lDigestAlgorithmId)) return 0;
    CqemString oid;
    Check(oid.SetBytes(kMessageDigestOid, sizeof kMessageDigestOid));
    std::vector<CqemString> values;
    CollectAttributes(m_signedAttributes, &oid, 0, values);
    // RFC 5652 11.2: exactly one messageDigest attribute with exactly one value.
    if (values.size() != 1) return 0;
    CqemDerCursor value;
    CqemString expected;
    if (values.front().ReadTlv(value) != 0x04 || values.front().GetTlvContent(expected, value) != 1)
      return 0;
    if (values.front().ReadTlv(value) != -1) return 0;
    CqemString digest;
    if (CqemDigest(static_cast<DWORD>(m_lDigestAlgorithmId), content.m_data, digest, false) != 1)
      return 0;
    return digest.IsEqual(expected) != 0 ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD CqemCmsReaderSigner::VerifySignature(
    const CqemCmsReaderCertificate** certificate, const CqemCmsReaderContent& content,
    const std::vector<std::unique_ptr<CqemCmsReaderCertificate>>& certificates) const noexcept {
  try {
    const StrongDigest* digest = FindStrongDigest(m_lDigestAlgorithmId);
    if (!digest) return 0;
    // rsaEncryption names the key; a named signature algorithm must be the same digest's.
    if (m_lSignatureAlgorithmId != kQemIdRsaEncryption &&
        m_lSignatureAlgorithmId != digest->rsaSignatureId)
      return 0;
    if (m_signature.IsEmpty()) return 0;

    // The identifier is IssuerAndSerialNumber: the issuer Name followed by the serial INTEGER.
    CqemDerCursor sid;
    CqemString identifier;
    if (m_sid.ReadTlv(sid) != 0x30 || m_sid.GetTlvContent(identifier, sid) != 1) return 0;
    const CqemCmsReaderCertificate* found = nullptr;
    for (const auto& candidate : certificates) {
      if (!candidate || candidate->m_bKind == CqemCmsReaderCertificate::kNotCertificate) continue;
      CqemString key(candidate->m_issuer);
      key.AppendString(candidate->m_serialNumber);
      if (key.IsEqual(identifier) != 0) {
        found = candidate.get();
        break;
      }
    }
    if (!found) return 0;

    CqemString signedAttributes;
    if (!m_signedAttributes.IsEmpty() && m_signedAttributes.WrapTlv(0x31, signedAttributes) != 1)
      return 0;
    const CqemString& message = m_signedAttributes.IsEmpty() ? content.m_data : signedAttributes;
    if (CqemCryptoProvider::Instance().VerifyWithAlgorithmId(
            static_cast<DWORD>(digest->rsaSignatureId), message, m_signature,
            found->m_subjectPublicKeyInfo, nullptr) != QEM_S_OK)
      return 0;
    if (certificate) *certificate = found;
    return QEM_S_OK;
  } catch (const std::exception&) {
    // The provider throws CqemException for a string without storage; a check only says no.
    return 0;
  }
}

const CqemCmsReaderSigner* CqemCmsReader::SelectSigner(DWORD index) const noexcept {
  if (index == kLastSigner) index = static_cast<DWORD>(m_signers.size()) - 1;
  if (m_signers.empty() || index >= m_signers.size()) return nullptr;
  return m_signers[index].get();
}

DWORD CqemCmsReader::CheckSignerDigest(DWORD index) const noexcept {
  const CqemCmsReaderSigner* signer = SelectSigner(index);
  return signer ? signer->CheckMessageDigest(m_content) : 0;
}

DWORD CqemCmsReader::VerifySigner(const CqemCmsReaderCertificate** certificate,
                                  DWORD index) const noexcept {
  const CqemCmsReaderSigner* signer = SelectSigner(index);
  return signer ? signer->VerifySignature(certificate, m_content, m_certificates) : 0;
}
