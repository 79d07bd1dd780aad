// CqemCertificate: construction, copying, decoding, key usage and the qualification test.
#include "core/cert/certificate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/cert/ca_list_file.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/der/der_integer.h"
#include "core/ident/string_list_oid.h"
#include "core/ident/suite_ids.h"
#include "core/der/der_tags.h"

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

constexpr LONG kEnd = -1;

// The type OID elements of wrapped images and the kinds they give.
struct WrapperKind {
  std::string_view oid;
  BYTE kind;
};
constexpr WrapperKind kWrapperKinds[] = {
    {std::string_view("\x06\x07\x02\x82\x06\x01\x0A\x07\x6A", 9), CqemCertificate::kSelfIssued},
    {std::string_view("\x06\x03\x55\x04\x25", 5), CqemCertificate::kCaCertificate},
    {std::string_view("\x06\x03\x55\x04\x24", 5), CqemCertificate::kUserCertificate},
    {std::string_view("\x06\x03\x55\x04\x3A", 5), CqemCertificate::kAttributeCertificate},
    {std::string_view("\x06\x07\x02\x82\x06\x01\x0A\x07\x6B", 9), CqemCertificate::kRootIssued},
};

std::string_view Bytes(const CqemString& s) {
  return s.GetLength() ? std::string_view(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string_view();
}

// The first element inside the TBSCertificate tells an attribute certificate: an INTEGER not
// followed by an AlgorithmIdentifier (X.509 v1: serial, signature), a [0] holding a SEQUENCE
// (X.509 v3: [0] holds the version INTEGER), a [1] or a [2].
bool StartsAttributeCertificate(const CqemString& der, const CqemDerCursor& first, LONG tag) {
  if (tag == kTagInteger) {
    CqemDerCursor next = first;
    if (next.ReadNext(der) != kTagSequence) return true;
    CqemDerCursor inner;
    inner.SetToElement(next);
    return inner.ReadNext(der) != kTagOid;
  }
  if (tag == 0xA0) {
    CqemDerCursor inner;
    inner.SetToElement(first);
    return inner.ReadNext(der) == kTagSequence;
  }
  return tag == 0xA1 || tag == 0xA2;
}

// The content of the element source holds (the whole of it when it reads as none).
CqemString ContentOf(const CqemString& element) {
  CqemString content;
  CqemDerCursor c;
  if (c.ReadNext(element) > 0) content.SetViewOfContent(element, &c);
  return content;
}

// The keyIdentifier of a subjectKeyIdentifier value (OCTET STRING { OCTET STRING }).
CqemString SubjectKeyId(const CqemCertificate& certificate) {
  CqemExtension* ski = nullptr;
  CqemString id;
  if (!certificate.m_extensions.FindExtension(kQemIdSubjectKeyIdentifier, &ski) || !ski) return id;
  CqemDerCursor outer;
  if (outer.ReadNext(ski->m_value) != 0x04) return id;
  CqemDerCursor inner;
  inner.SetToElement(outer);
  if (inner.ReadNext(ski->m_value) == 0x04) id.SetViewOfContent(ski->m_value, &inner);
  return id;
}

// RFC 5280 4.2.1.1: each field of the authorityKeyIdentifier that is present must fit the
// candidate (a keyIdentifier only when the candidate names its own key).
bool AuthorityKeyIdFits(const CqemExtension& aki, const CqemCertificate& candidate) {
  const CqemString& value = aki.m_value;
  CqemDerCursor octets;
  if (octets.ReadNext(value) != 0x04) return true;
  CqemDerCursor sequence;
  sequence.SetToElement(octets);
  if (sequence.ReadNext(value) != kTagSequence) return true;
  CqemDerCursor field;
  field.SetToElement(sequence);
  for (LONG tag = field.ReadNext(value); tag > 0; tag = field.ReadNext(value)) {
    CqemString content;
    content.SetViewOfContent(value, &field);
    if (tag == 0x80) {
      const CqemString keyId = SubjectKeyId(candidate);
      if (keyId.GetLength() && !content.IsEqual(keyId)) return false;
    } else if (tag == 0xA1) {
      CqemDerCursor name;
      name.SetToElement(field);
      if (name.ReadNext(value) == 0xA4) {
        CqemString directoryName;
        directoryName.SetViewOfContent(value, &name);
        if (!directoryName.IsEqual(candidate.m_issuerName)) return false;
      }
    } else if (tag == 0x82) {
      if (!content.IsEqual(ContentOf(candidate.m_serialNumber))) return false;
    }
  }
  return true;
}

// The validity SEQUENCE under the cursor: the element and its two times.
void ReadValidity(const CqemString& der, const CqemDerCursor& validity, CqemString& element,
                  CqemTime& notBefore, CqemTime& notAfter) {
  element.SetViewOfTlv(der, &validity);
  CqemDerCursor time;
  time.SetToElement(validity);
  for (CqemTime* value : {&notBefore, &notAfter}) {
    if (time.ReadNext(der) <= 0) return;
    CqemString one;
    one.SetViewOfTlv(der, &time);
    (void)value->ReadDer(one);
  }
}

// A checksum of the image, so that a copy can tell an image overwritten in place (same block,
// same length) from the one the fields were decoded from. Guards against stale fields, not
// against a crafted image: it is no digest.
std::uint64_t ImageSum(const CqemString& image) noexcept {
  const BYTE* p = image.GetData();
  const DWORD n = image.GetLength();
  std::uint64_t sum = 0x9E3779B97F4A7C15ull ^ n;
  DWORD i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    sum = (sum ^ word) * 0x100000001B3ull;
    sum ^= sum >> 29;
  }
  for (; i < n; ++i) sum = (sum ^ p[i]) * 0x100000001B3ull;
  return sum;
}

// piece for a record whose image is to: a view into from becomes the view at the same place
// of to, anything else a copy. Throws std::bad_alloc.
void CopyPiece(CqemString& out, const CqemString& piece, const CqemString& from,
               const CqemString& to) {
  const BYTE* data = piece.GetData();
  const BYTE* image = from.GetData();
  if (piece.IsEmpty()) {
    out.Free();
  } else if (piece.IsView() && image && data >= image &&
             data + piece.GetLength() <= image + from.GetLength()) {
    (void)out.SetViewAt(to, static_cast<DWORD>(data - image), piece.GetLength());
  } else if (out.SetBytes(data, piece.GetLength()) != 1) {
    throw std::bad_alloc();
  }
}

void CopyName(CqemName& out, const CqemName& name, const CqemString& from, const CqemString& to) {
  for (DWORD i = 0; i < name.GetCount(); ++i) {
    const CqemNameEntry& entry = *name.GetAt(i);
    CqemNameEntry& copy = out.m_entries.AddNew();
    copy.m_lAttributeId = entry.m_lAttributeId;
    CopyPiece(copy.m_text, entry.m_text, from, to);
    CopyPiece(copy.m_oid, entry.m_oid, from, to);
    CopyPiece(copy.m_value, entry.m_value, from, to);
    copy.m_lFlags = entry.m_lFlags;
  }
  CopyPiece(out.m_der, name.m_der, from, to);
}

// Puts a search key for one certificate on a list for the time of a scope.
class ScopedVisit {
 public:
  ScopedVisit(CqemCertList& visited, const CqemCertificate& certificate)
      : m_visited(visited), m_lIndex(static_cast<LONG>(visited.GetCount())) {
    auto key = std::make_unique<CqemCertificate>();
    key->m_bKind = CqemCertificate::kSearchKey;
    key->m_der = certificate.m_der;
    m_visited.Add(std::move(key));
  }
  ~ScopedVisit() { (void)m_visited.RemoveAt(m_lIndex); }
  ScopedVisit(const ScopedVisit&) = delete;
  ScopedVisit& operator=(const ScopedVisit&) = delete;

 private:
  CqemCertList& m_visited;
  LONG m_lIndex;
};

}  // namespace

CqemCertificate::CqemCertificate() = default;

CqemCertificate::CqemCertificate(const CqemCertificate& other)
    : m_dwResultWord(other.m_dwResultWord),
      m_bTrustLevel(other.m_bTrustLevel),
      m_lListIndex(other.m_lListIndex),
      m_der(other.m_der),
      m_wrapperOid(other.m_wrapperOid),
      m_lRevocationReason(other.m_lRevocationReason),
      m_dwStatusWord(other.m_dwStatusWord),
      m_dwDetailFlags(other.m_dwDetailFlags),
      m_dwCrlIssuerFlags(other.m_dwCrlIssuerFlags),
      m_dwCrlFlags(other.m_dwCrlFlags),
      m_dwOcspFlags(other.m_dwOcspFlags),
      m_dwOcspResponderFlags(other.m_dwOcspResponderFlags),
      m_ocspResponse(other.m_ocspResponse),
      m_ocspTime(other.m_ocspTime),
      m_bOcspTrustBase(other.m_bOcspTrustBase),
      m_ocspResponder(other.m_ocspResponder),
      m_lOcspResponderStatus(other.m_lOcspResponderStatus),
#ifdef QEM_CONNECTOR_BUILD
      m_friendlyName(other.m_friendlyName),
#endif
      m_providerName(other.m_providerName),
      m_containerName(other.m_containerName),
      m_dwProviderType(other.m_dwProviderType),
      m_dwKeySpec(other.m_dwKeySpec) {
  for (DWORD i = 0; i < other.m_trustAttributes.GetCount(); ++i) {
    CqemString* attribute = nullptr;
    if (other.m_trustAttributes.GetAt(i, &attribute) == QEM_S_OK)
      (void)m_trustAttributes.AddUnique(*attribute);
  }
  bool taken = false;
  try {
    taken = TakeDecodedFields(other);
  } catch (const std::bad_alloc&) {
    ClearParsedFields();
  }
  if (!taken) (void)Decode();
  m_bKind = other.m_bKind;
}

bool CqemCertificate::TakeDecodedFields(const CqemCertificate& other) {
  if (!other.m_pDecodedImage || other.m_pDecodedImage != other.m_der.GetData() ||
      other.m_dwDecodedLength != other.m_der.GetLength() || m_der.IsEmpty() ||
      m_der.GetLength() != other.m_der.GetLength() ||
      ImageSum(other.m_der) != other.m_decodedImageSum)
    return false;
  const CqemString& from = other.m_der;
  const std::pair<CqemString*, const CqemString*> pieces[] = {
      {&m_tbs, &other.m_tbs},
      {&m_signatureAlgorithm, &other.m_signatureAlgorithm},
      {&m_signatureValue, &other.m_signatureValue},
      {&m_versionElement, &other.m_versionElement},
      {&m_serialNumber, &other.m_serialNumber},
      {&m_tbsSignatureAlgorithm, &other.m_tbsSignatureAlgorithm},
      {&m_issuerName, &other.m_issuerName},
      {&m_validity, &other.m_validity},
      {&m_subjectName, &other.m_subjectName},
      {&m_subjectPublicKeyInfo, &other.m_subjectPublicKeyInfo},
      {&m_issuerUniqueId, &other.m_issuerUniqueId},
      {&m_subjectUniqueId, &other.m_subjectUniqueId},
      {&m_extensionsElement, &other.m_extensionsElement},
  };
  for (const auto& [to, piece] : pieces) CopyPiece(*to, *piece, from, m_der);
  m_lVersion = other.m_lVersion;
  m_notBefore = other.m_notBefore;
  m_notAfter = other.m_notAfter;
  m_issuer.m_bKind = other.m_issuer.m_bKind;
  CopyName(m_issuer.m_directoryName, other.m_issuer.m_directoryName, from, m_der);
  m_subject.m_lKind = other.m_subject.m_lKind;
  CopyName(m_subject.m_directoryName, other.m_subject.m_directoryName, from, m_der);
  for (DWORD i = 0; i < other.m_extensions.GetCount(); ++i) {
    const CqemExtension& extension = *other.m_extensions.GetAt(i);
    CqemExtension& copy = m_extensions.AddNew();
    copy.m_lId = extension.m_lId;
    CopyPiece(copy.m_name, extension.m_name, from, m_der);
    CopyPiece(copy.m_oid, extension.m_oid, from, m_der);
    copy.m_lCritical = extension.m_lCritical;
    CopyPiece(copy.m_value, extension.m_value, from, m_der);
  }
  ReadPoliciesAndStatements();
  m_pDecodedImage = m_der.GetData();
  m_dwDecodedLength = m_der.GetLength();
  m_decodedImageSum = other.m_decodedImageSum;
  return true;
}

CqemCertificate::~CqemCertificate() = default;

// ---------------------------------------------------------------- decoding

void CqemCertificate::ClearParsedFields() noexcept {
  m_bKind = kOrdinary;
  m_pDecodedImage = nullptr;
  m_dwDecodedLength = 0;
  m_decodedImageSum = 0;
  m_decodeNote.Free();
  m_dwDecodeFlags = 0;
  m_issuers.DeleteAll();
  for (CqemString* piece :
       {&m_tbs, &m_signatureAlgorithm, &m_signatureValue, &m_versionElement, &m_serialNumber,
        &m_tbsSignatureAlgorithm, &m_issuerName, &m_validity, &m_subjectName,
        &m_subjectPublicKeyInfo, &m_issuerUniqueId, &m_subjectUniqueId, &m_extensionsElement})
    piece->Free();
  m_lVersion = 1;
  m_notBefore = CqemTime();
  m_notAfter = CqemTime();
  m_issuer.m_bKind = CqemNameChoice::kNone;
  m_issuer.m_directoryName.m_entries.DeleteAll();
  m_issuer.m_directoryName.m_der.Free();
  m_issuer.m_generalNames.DeleteAll();
  m_subject.m_lKind = CqemSubjectChoice::kNone;
  m_subject.m_directoryName.m_entries.DeleteAll();
  m_subject.m_directoryName.m_der.Free();
  m_subject.m_baseCertificateId.Clear();
  m_subject.m_entityName.DeleteAll();
  m_extensions.DeleteAll();
  m_policies.DeleteAll();
  m_qcStatements.DeleteAll();
}

DWORD CqemCertificate::Decode() noexcept {
  try {
    const DWORD rc = DecodeImage();
    NoteDecodedImage();
    return rc;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void CqemCertificate::NoteDecodedImage() noexcept {
  // An attribute certificate keeps owned pieces and general names; its copies decode again.
  if (m_bKind == kAttributeCertificate || m_der.IsEmpty() ||
      m_issuer.m_bKind == CqemNameChoice::kGeneralNames || m_issuer.m_generalNames.GetCount() ||
      (m_subject.m_lKind != CqemSubjectChoice::kDirectoryName &&
       m_subject.m_lKind != CqemSubjectChoice::kNone) ||
      m_subject.m_entityName.GetCount())
    return;
  m_pDecodedImage = m_der.GetData();
  m_dwDecodedLength = m_der.GetLength();
  m_decodedImageSum = ImageSum(m_der);
}

DWORD CqemCertificate::DecodeImage() {
  ClearParsedFields();
  if (m_der.IsEmpty()) return 0;

  const std::string_view image = Bytes(m_der);
  if (image.starts_with(kPemBegin)) {
    std::size_t begin = kPemBegin.size();
    while (begin < image.size() && (image[begin] == '\r' || image[begin] == '\n')) ++begin;
    const std::size_t end = std::min(image.find(kPemEnd, begin), image.size());
    CqemString text;
    if (text.SetBytes(image.data() + begin, static_cast<DWORD>(end - begin)) != 1)
      throw std::bad_alloc();
    m_der.MoveFrom(text);
  }
  if (m_der.GetLength() && m_der.GetData()[0] == 'M') {
    CqemString bytes;
    if (bytes.Base64Decode(m_der) != 1) throw std::bad_alloc();
    m_der.MoveFrom(bytes);
  }

  CqemDerCursor outer;
  if (outer.ReadNext(m_der) != kTagSequence) return 0;
  CqemDerCursor first;
  first.SetToElement(outer);
  if (first.ReadNext(m_der) == kTagOid) {
    // SEQUENCE { type OID, Certificate }: the inner certificate becomes the image.
    if (m_der.GetTlv(m_wrapperOid, first) != 1) throw std::bad_alloc();
    for (const WrapperKind& wrapper : kWrapperKinds)
      if (Bytes(m_wrapperOid) == wrapper.oid) m_bKind = wrapper.kind;
    if (first.ReadNext(m_der) != kTagSequence) return 0;
    CqemString inner;
    if (m_der.GetTlv(inner, first) != 1) throw std::bad_alloc();
    m_der.MoveFrom(inner);
    outer.Init();
    if (outer.ReadNext(m_der) != kTagSequence) return 0;
  }

  CqemDerCursor part;
  part.SetToElement(outer);
  if (part.ReadNext(m_der) != kTagSequence) return 0;
  m_tbs.SetViewOfTlv(m_der, &part);
  const CqemDerCursor tbs = part;
  if (part.ReadNext(m_der) != kTagSequence) return 0;
  m_signatureAlgorithm.SetViewOfTlv(m_der, &part);
  if (part.ReadNext(m_der) != kTagBitString) return 0;
  m_signatureValue.SetViewOfTlv(m_der, &part);

  CqemDerCursor field;
  field.SetToElement(tbs);
  const LONG tag = field.ReadNext(m_der);
  if (StartsAttributeCertificate(m_der, field, tag)) m_bKind = kAttributeCertificate;
  const DWORD rc = m_bKind == kAttributeCertificate ? ReadAttributeCertificateFields(field, tag)
                                                    : ReadX509Fields(field, tag);
  if (m_bKind == kOrdinary && IsSelfIssued()) m_bKind = kSelfIssued;
  return rc;
}

DWORD CqemCertificate::ReadX509Fields(CqemDerCursor& field, LONG tag) {
  if (tag == 0xA0) {
    m_versionElement.SetViewOfTlv(m_der, &field);
    CqemDerInteger version;
    if (!CqemSucceeded(version.ReadDer(m_der, &field))) return 0;
    m_lVersion = static_cast<LONG>(version.m_dwValue) + 1;
    tag = field.ReadNext(m_der);
  }
  if (tag != kTagInteger) return 0;
  m_serialNumber.SetViewOfTlv(m_der, &field);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  m_tbsSignatureAlgorithm.SetViewOfTlv(m_der, &field);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  m_issuerName.SetViewOfTlv(m_der, &field);
  (void)m_issuer.ReadDer(m_issuerName);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  ReadValidity(m_der, field, m_validity, m_notBefore, m_notAfter);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  m_subjectName.SetViewOfTlv(m_der, &field);
  (void)m_subject.ReadDer(m_subjectName);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  m_subjectPublicKeyInfo.SetViewOfTlv(m_der, &field);

  tag = field.ReadNext(m_der);
  if (tag == 0x81) {
    m_issuerUniqueId.SetViewOfTlv(m_der, &field);
    tag = field.ReadNext(m_der);
  }
  if (tag == 0x82) {
    m_subjectUniqueId.SetViewOfTlv(m_der, &field);
    tag = field.ReadNext(m_der);
  }
  if (tag == 0xA3) {
#ifdef QEM_CONNECTOR_BUILD
    m_extensionsElement.SetViewOfContent(m_der, &field);
#else
    m_extensionsElement.SetViewOfTlv(m_der, &field);
#endif
    (void)m_extensions.ReadDer(m_der, &field);
    ReadPoliciesAndStatements();
    tag = field.ReadNext(m_der);
  }
  return tag == kEnd ? 1 : 0;
}

DWORD CqemCertificate::ReadAttributeCertificateFields(CqemDerCursor& field, LONG tag) {
  if (tag == kTagInteger) {
    m_versionElement.SetViewOfTlv(m_der, &field);
    CqemDerInteger version;
    m_lVersion = CqemSucceeded(version.SetFromContent(m_der, &field))
                     ? static_cast<LONG>(version.m_dwValue) + 1
                     : 1;
    tag = field.ReadNext(m_der);
  }
  // RFC 5755 (v2) wraps the holder in a SEQUENCE and the issuer in v2Form [0]; inside are the
  // baseCertificateID or entityName and the issuerName GeneralNames of the older layout, kept
  // as the fields here so that holder and issuer read alike in both.
  const bool v2 = tag == kTagSequence;
  CqemDerCursor holder, issuer;
  const CqemDerCursor* holderAt = &field;
  if (v2) {
    holder.SetToElement(field);
    tag = holder.ReadNext(m_der);
    holderAt = &holder;
  }
  if (tag != 0xA0 && tag != 0xA1) return 0;
  m_subjectName.SetViewOfTlv(m_der, holderAt);
  (void)m_subject.ReadDer(m_subjectName);
  tag = field.ReadNext(m_der);
  const CqemDerCursor* issuerAt = &field;
  if (v2 && tag == 0xA0) {
    issuer.SetToElement(field);
    tag = issuer.ReadNext(m_der);
    issuerAt = &issuer;
  }
  if (tag != kTagSequence) return 0;
  m_issuerName.SetViewOfTlv(m_der, issuerAt);
  (void)m_issuer.ReadDer(m_issuerName);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  m_tbsSignatureAlgorithm.SetViewOfTlv(m_der, &field);
  if (field.ReadNext(m_der) != kTagInteger) return 0;
  m_serialNumber.SetViewOfTlv(m_der, &field);
  if (field.ReadNext(m_der) != kTagSequence) return 0;
  ReadValidity(m_der, field, m_validity, m_notBefore, m_notAfter);
  if (field.ReadNext(m_der) != kTagSequence) return 0;

  // The attributes and the extensions are read as one list: attribute records first.
  if (m_extensionsElement.AssignContent(m_der, &field) != 1) throw std::bad_alloc();
  tag = field.ReadNext(m_der);
  if (tag == 0x81) {
    m_issuerUniqueId.SetViewOfTlv(m_der, &field);
    tag = field.ReadNext(m_der);
  }
  if (tag == kTagSequence) {
    if (m_extensionsElement.AppendContent(m_der, &field) != 1) throw std::bad_alloc();
    tag = field.ReadNext(m_der);
  }
  CqemString list;
  if (m_extensionsElement.WrapTlv(kTagSequence, list) != 1) throw std::bad_alloc();
  (void)m_extensions.ReadDer(list);
  ReadPoliciesAndStatements();
  return tag == kEnd ? 1 : 0;
}

void CqemCertificate::ReadPoliciesAndStatements() noexcept {
  CqemExtension* extension = nullptr;
  CqemDerCursor value;
  if (m_extensions.FindExtension(kQemIdCertificatePolicies, &extension) && extension &&
      value.ReadNext(extension->m_value) == 0x04)
    (void)m_policies.ReadDer(extension->m_value, &value);
  value.Init();
  if (m_extensions.FindExtension(kQemIdQcStatements, &extension) && extension &&
      value.ReadNext(extension->m_value) == 0x04)
    (void)m_qcStatements.ReadDer(extension->m_value, &value);
}

// ---------------------------------------------------------------- images and names

DWORD CqemCertificate::GetIssuerNameDer(CqemString& out) const noexcept {
  if (m_bKind == kAttributeCertificate) return m_issuer.GetDirectoryNameDer(out);
  return out.SetBytes(m_issuerName.GetData(), m_issuerName.GetLength()) == 1 ? QEM_S_OK
                                                                             : QEM_E_MEMORY;
}

DWORD CqemCertificate::WriteDer(CqemFile& file) const noexcept {
  return file.Write(m_der.GetData(), m_der.GetLength(), nullptr);
}

int CqemCertificate::GetIssuerAndSerial(CqemString& out) const noexcept {
  if (m_bKind == kSearchKey) return 0;
  CqemString content;
  if (content.SetBytes(m_issuerName.GetData(), m_issuerName.GetLength()) != 1 ||
      (m_serialNumber.GetLength() &&
       content.AppendBytes(m_serialNumber.GetData(), m_serialNumber.GetLength()) != 1) ||
      content.WrapTlv(kTagSequence, out) != 1)
    return static_cast<int>(QEM_E_MEMORY);
  return 1;
}

// ---------------------------------------------------------------- key usage

DWORD CqemCertificate::GetKeyUsage(WORD& bits) const noexcept {
  bits = 0;
  CqemExtension* keyUsage = nullptr;
  const DWORD count = m_extensions.FindExtension(kQemIdKeyUsage, &keyUsage);
  if (!CqemSucceeded(count) || !keyUsage) return count;
  const CqemString& value = keyUsage->m_value;
  CqemDerCursor octets;
  if (octets.ReadNext(value) != 0x04) return count;
  CqemDerCursor bitString;
  bitString.SetToElement(octets);
  if (bitString.ReadNext(value) != kTagBitString) return count;
  // The content is the unused-bits byte, then the bit bytes, first byte first.
  const BYTE* content = value.GetData() + bitString.m_dwContentOffset;
  const DWORD length = bitString.m_dwContentLength;
  if (length < 2) return count;
  bits = length == 2 ? content[1] : static_cast<WORD>(content[1] | (content[2] << 8));
  return QEM_S_OK;
}

DWORD CqemCertificate::HasKeyUsage(WORD mask, int any) const noexcept {
  if (m_bKind == kAttributeCertificate) return 0;
#ifdef QEM_CONNECTOR_BUILD
  if (m_der.IsEmpty()) return 0;
#endif
  WORD bits = 0;
  const DWORD rc = GetKeyUsage(bits);
  if (!CqemSucceeded(rc)) return m_lVersion < 3 ? QEM_S_OK : rc;
  const WORD common = bits & mask;
  if (any) return common ? QEM_S_OK : 0;
  return common == mask ? QEM_S_OK : 0;
}

DWORD CqemCertificate::CheckKeyUsageMark() const noexcept {
  constexpr WORD kKeyCertSign = 0x04;
  if (HasKeyUsage(kKeyCertSign, 0) == QEM_S_OK) return 0;
  DWORD mark = 0;
  if (CqemReadCertPropertyHex(*this, "XKeyUsage", &mark) == QEM_S_OK && mark == 1) return 0;
  return QEM_S_OK;
}

DWORD CqemCertificate::GetUsageClass() const noexcept {
  if (m_dwKeySpec) return m_dwKeySpec;
  if (m_extensions.FindExtension(kQemIdKeyUsage, nullptr) == 0) return 3;
  WORD bits = 0;
  (void)GetKeyUsage(bits);
  if (bits & 0x01) return 1;  // encipherOnly
  DWORD usage = 0;
  if (bits & (0x80 | 0x40 | 0x08 | 0x04 | 0x02)) usage |= 2;
  if (bits & (0x20 | 0x10)) usage |= 1;
  return usage;
}

DWORD CqemCertificate::HasExtension4016() const noexcept {
  return m_extensions.FindExtension(kQemIdOcspNoCheck, nullptr) ? QEM_S_OK : 0;
}

// ---------------------------------------------------------------- issuers

DWORD CqemCertificate::FindIssuers(CqemCertList* candidates) noexcept {
  if (m_issuers.GetCount() || IsSelfIssued()) return QEM_S_OK;
  const DWORD first = SearchIssuers(candidates, nullptr);
  if (first != 0) return first;
  CqemString alias;
  if (CqemReadIssuerAlias(m_issuerName, alias) != QEM_S_OK) return first;
  CqemString kept;
  kept.MoveFrom(m_issuerName);
  m_issuerName.MoveFrom(alias);
  const DWORD second = SearchIssuers(candidates, nullptr);
  m_issuerName.MoveFrom(kept);
  return second;
}

bool CqemCertificate::IsIssuedBy(const CqemCertificate& candidate) const noexcept {
  if (m_issuerUniqueId.GetLength() && candidate.m_subjectUniqueId.GetLength() &&
      !ContentOf(m_issuerUniqueId).IsEqual(ContentOf(candidate.m_subjectUniqueId)))
    return false;
  CqemExtension* aki = nullptr;
  if (m_extensions.FindExtension(kQemIdAuthorityKeyIdentifier, &aki) && aki &&
      !AuthorityKeyIdFits(*aki, candidate))
    return false;
  if (m_bKind == kRootIssued && candidate.m_bKind != kSelfIssued) return false;

  // The signature is the BIT STRING's content behind its unused-bits byte.
  const CqemString bits = ContentOf(m_signatureValue);
  if (bits.GetLength() < 2 || m_tbs.IsEmpty() || m_signatureAlgorithm.IsEmpty() ||
      candidate.m_subjectPublicKeyInfo.IsEmpty())
    return false;
  CqemString signature;
  signature.SetViewAt(bits, 1, bits.GetLength() - 1);
  try {
    return CqemCryptoProvider::Instance().VerifyByAlgorithm(m_tbs, m_signatureAlgorithm, signature,
                                                            candidate.m_subjectPublicKeyInfo) ==
           QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, false);
  }
}

DWORD CqemCertificate::SearchIssuers(CqemCertList* candidates, CqemCertList* visited) noexcept {
  if (m_issuers.GetCount() || IsSelfIssued()) return QEM_S_OK;
  try {
    CqemString name;
    if (GetIssuerNameDer(name) != QEM_S_OK || name.IsEmpty() || !candidates) return 0;
    CqemCertList none;
    CqemCertList& below = visited ? *visited : none;
    std::vector<signed char> matches(candidates->GetCount(), -1);  // -1 not tested yet
    DWORD result = SearchInRange(*candidates, below, name, matches, true, 0);
    if (result == 0 || result == QEM_E_EXCEPTION)
      result = SearchInRange(*candidates, below, name, matches, false, result);
    return result;
  } catch (const std::bad_alloc&) {
    return m_issuers.GetCount() ? QEM_S_OK : QEM_E_EXCEPTION;
  }
}

DWORD CqemCertificate::SearchInRange(CqemCertList& candidates, CqemCertList& visited,
                                     const CqemString& name, std::vector<signed char>& matches,
                                     bool issuedBefore, DWORD result) {
  for (DWORD i = candidates.GetCount(); i-- > 0;) {
    const CqemCertificate* candidate = candidates.GetAt(i);
    if (!candidate || !candidate->m_subjectName.IsEqual(name)) continue;
    if (matches[i] < 0) matches[i] = IsIssuedBy(*candidate) ? 1 : 0;
    if (!matches[i]) continue;
    const bool earlier = candidate->m_notBefore.IsEarlier(m_notBefore) != FALSE;
    const bool inRange = earlier == issuedBefore;
    if (!inRange || visited.Contains(*candidate)) {
      if (result == 0) result = QEM_E_EXCEPTION;
      continue;
    }
    auto copy = std::make_unique<CqemCertificate>(*candidate);
    if (!copy->IsSelfIssued()) {
      const ScopedVisit visit(visited, *this);
      if (CqemIsErrorCode(copy->SearchIssuers(&candidates, &visited))) {
        if (result == 0) result = QEM_E_EXCEPTION;
        continue;
      }
    }
    if (m_issuers.FindLastMatch(*copy) >= 0) continue;
    m_issuers.Add(std::move(copy));
    result = QEM_S_OK;
  }
  return result;
}

int CqemCertificate::CollectIssuers(CqemCertList& out, int mode) const noexcept {
  for (DWORD i = m_issuers.GetCount(); i-- > 0;) {
    const CqemCertificate* issuer = m_issuers.GetAt(i);
    if (!issuer) continue;
    (void)out.AddCopyUnique(*issuer);
    if (mode == 1) break;
    (void)issuer->CollectIssuers(out, mode);
  }
  return 1;
}

DWORD CqemCertificate::WalkChain(ChainCallback callback, void* argument) {
  if (!callback) return 0;
  DWORD result = callback(*this, argument);
  if (result >= 0xC0000000u) return result;
  for (DWORD i = 0; i < m_issuers.GetCount(); ++i) {
    result = m_issuers.GetAt(i)->WalkChain(callback, argument);
    if (result >= 0xC0000000u) return result;
  }
  return result;
}

DWORD CqemCertificate::HasChainXSigGMark(CqemCertificate& certificate, void* flag) {
  DWORD mark = 0;
  if (CqemReadCertPropertyHex(certificate, "XSigG", &mark) != QEM_S_OK || mark != 1) return 0;
  if (flag) *static_cast<DWORD*>(flag) = 1;
  return QEM_E_EXCEPTION;
}

// ---------------------------------------------------------------- qualification

DWORD CqemCertificate::HasVendorPolicy(int chainFallback) {
  const bool qualified = m_policies.FindNthById(kQemIdQualifiedPolicy, nullptr, 0) > 0 ||
                         m_qcStatements.FindNthById(kQemIdQcCompliance, nullptr, 0) > 0;
  if (!qualified) {
    if (!chainFallback) return 0;
    DWORD marked = 0;
    if (WalkChain(&HasChainXSigGMark, &marked) != QEM_E_EXCEPTION || marked != 1) return 0;
  }
  return CqemFindOid(m_trustAttributes, "1.3.6.1.4.1.32473.2.49.1") >= 0 ||
                 CqemFindOid(m_trustAttributes, "1.3.6.1.4.1.32473.2.49.2") >= 0
             ? QEM_S_OK
             : 0;
}
