// CqemXmlSignature: reading one signature of the XML-signature component's description.
#include "core/xmlsig/xml_signature.h"

#include <memory>
#include <new>

#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/xmlsig/internal/der_walk.h"
#include "core/der/der_tags.h"

using qem::xmlsig::CopyContent;
using qem::xmlsig::Inside;
using qem::xmlsig::ViewContent;
using qem::xmlsig::ViewTlv;

// Walks the elements [0] to [9] in fixed order and stops at the first one that is not next in
// line, so an [8] directly behind [6] is not read. The result tells how far it came: 0 when
// something up to [2] is missing, 1 when the key information was read but [3] or [4] is missing,
// after that the result of the last step that sets one. What was read before a stop stays in the
// members.
DWORD CqemXmlSignature::Parse() noexcept {
  try {
    CqemDerCursor outer;
    if (der.ReadTlv(outer) != kTagSequence) return 0;
    CqemDerCursor c = Inside(outer);

    if (der.ReadTlv(c) != 0xA0) return 0;
    ViewContent(signatureValue, der, c);
    if (der.ReadTlv(c) != 0xA1) return 0;
    CopyContent(signatureMethod, der, c);
    if (der.ReadTlv(c) != 0xA2) return 0;
    if (ReadKeyInfo(c) == 0) return 0;
    DWORD result = 1;

    if (der.ReadTlv(c) != 0xA3) return result;
    ViewContent(signedInfo, der, c);

    if (der.ReadTlv(c) != 0xA4) return result;
    // A 0 from here does not end the walk; it is returned only if [5] is missing.
    result = ReadReferences(c);
    if (result == QEM_E_MEMORY) return result;

    if (der.ReadTlv(c) != 0xA5) return result;
    result = properties.Read(der, c);
    // Read is noexcept and reports lack of memory as a code, so it has to be tested here; the
    // catch below would not see it.
    if (result == QEM_E_MEMORY) return result;

    if (der.ReadTlv(c) != 0xA6) return result;
    ReadTimeStamps(c, timeStampsA);
    // Once [6] is present the result is QEM_S_OK, even if the references or the properties gave 0,
    // and the elements behind it do not change it.
    result = QEM_S_OK;
    if (der.ReadTlv(c) != 0xA7) return result;
    ReadTimeStamps(c, timeStampsB);
    if (der.ReadTlv(c) != 0xA8) return result;
    ReadOcspResponses(c);
    if (der.ReadTlv(c) != 0xA9) return result;
    ReadLabels(c);
    return result;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

// [2]: a certificate SEQUENCE on its own, or optional 0x80 and 0x81 items followed by [2] (a
// series of certificates) or a SEQUENCE (no candidates). 0 for anything else.
DWORD CqemXmlSignature::ReadKeyInfo(const CqemDerCursor& element) {
  CqemDerCursor c = Inside(element);
  LONG tag = der.ReadTlv(c);
  if (tag == kTagSequence) {
    // The view covers the whole element, so certificatesDer starts with a certificate SEQUENCE
    // here just as it does for the series in [2].
    ViewTlv(certificatesDer, der, c);
    AddCandidate(der, c);
    return 1;
  }
  if (tag == 0x80) {
    CopyContent(keyInfo0, der, c);
    tag = der.ReadTlv(c);
  }
  if (tag == 0x81) {
    CopyContent(keyInfo1, der, c);
    tag = der.ReadTlv(c);
  }
  // Only a SEQUENCE in first place is taken as a certificate. One behind 0x80 or 0x81 is accepted,
  // but candidates and certificatesDer stay as they were.
  if (tag == kTagSequence) return 1;
  if (tag != 0xA2) return 0;
  ViewContent(certificatesDer, der, c);
  CqemDerCursor certificate = Inside(c);
  while (der.ReadTlv(certificate) == kTagSequence) AddCandidate(der, certificate);
  return 1;
}

// A certificate that does not decode, or that is listed already, is discarded.
void CqemXmlSignature::AddCandidate(const CqemString& source, const CqemDerCursor& element) {
  auto certificate = std::make_unique<CqemCertificate>();
  if (source.GetTlv(certificate->m_der, element) != 1) throw std::bad_alloc();
  // Not an error for the caller: the certificate is freed and the walk goes on. A position in
  // candidates therefore need not match the position in the description.
  if (certificate->Decode() != 1) return;
  if (candidates.AddUnique(std::move(certificate)) == QEM_E_MEMORY) throw std::bad_alloc();
}

// An empty SEQUENCE gives QEM_S_OK with no references; 0 means that [4] holds no SEQUENCE at all.
DWORD CqemXmlSignature::ReadReferences(const CqemDerCursor& element) {
  ViewContent(referencesDer, der, element);
  CqemDerCursor list = Inside(element);
  if (der.ReadTlv(list) != kTagSequence) return 0;
  CqemDerCursor item = Inside(list);
  while (der.ReadTlv(item) == kTagSequence) {
    CqemXmlReference& reference = references.AddNew();
    // Must come before Read, which takes its input from reference.der.
    ViewTlv(reference.der, der, item);
    // A reference with missing parts stays listed with what was read.
    if (reference.Read() == QEM_E_MEMORY) throw std::bad_alloc();
  }
  return QEM_S_OK;
}

// The content is one SEQUENCE of element SEQUENCEs, each with an optional [0] token and an
// optional [1]. Every element stays listed, whether its token decodes or not.
void CqemXmlSignature::ReadTimeStamps(const CqemDerCursor& element, CqemXmlTimeStampList& list) {
  ViewContent(list.der, der, element);
  CqemDerCursor outer = Inside(element);
  if (der.ReadTlv(outer) != kTagSequence) return;
  CqemDerCursor item = Inside(outer);
  while (der.ReadTlv(item) == kTagSequence) {
    CqemXmlTimeStamp& stamp = list.AddNew();
    ViewContent(stamp.der, der, item);
    CqemDerCursor part = Inside(item);
    LONG tag = der.ReadTlv(part);
    if (tag == 0xA0) {
      ViewContent(stamp.tokenDer, der, part);
      stamp.token.m_image.Assign(stamp.tokenDer);
      // Assign is checked by length; without this a token cut short by lack of memory would be
      // decoded as if it were complete.
      if (stamp.token.m_image.GetLength() != stamp.tokenDer.GetLength()) throw std::bad_alloc();
      stamp.token.Decode();
      tag = der.ReadTlv(part);
    }
    if (tag == 0xA1) ViewContent(stamp.extraDer, der, part);
  }
}

void CqemXmlSignature::ReadOcspResponses(const CqemDerCursor& element) {
  ViewContent(ocspDer, der, element);
  // Unlike the time stamps, the OCTET STRINGs lie directly in the element, with no SEQUENCE around
  // them.
  CqemDerCursor item = Inside(element);
  while (der.ReadTlv(item) == kTagOctetString) {
    CqemString image;
    ViewContent(image, der, item);
    CqemOcspResponse& response = ocspResponses.AddNew();
    if (response.SetImage(image) != QEM_S_OK) throw std::bad_alloc();
    response.Parse();  // a response that does not parse stays listed
  }
}

void CqemXmlSignature::ReadLabels(const CqemDerCursor& element) {
  CqemDerCursor item = Inside(element);
  LONG tag = der.ReadTlv(item);
  if (tag == 0x80) {
    CopyContent(label1, der, item);
    tag = der.ReadTlv(item);
  }
  // Tested whether or not 0x80 was there, so a lone 0x81 sets label2 and leaves label1 untouched.
  if (tag == 0x81) CopyContent(label2, der, item);
}

CqemCertificate* CqemXmlSignature::GetSignerCertificate() const noexcept {
  // A negative index means no signer and must be caught before the cast, which would turn -1 into
  // 0xFFFFFFFF. The certificate still belongs to candidates.
  return signerIndex < 0 ? nullptr : candidates.GetAt(static_cast<DWORD>(signerIndex));
}

// Counts only a digestResult of -1. A reference whose digest has not been checked still has 0 and
// does not count as failed, so the answer depends on the digest checks having run. The flag is
// tested as a bit: 3 & 2 matches, 1 & 2 does not.
bool CqemXmlSignature::SignedPropertiesFailed() const noexcept {
  for (DWORD i = 0; i < references.GetCount(); ++i) {
    const CqemXmlReference* reference = references.GetAt(i);
    if (reference && (reference->referenceFlags & CqemXmlReference::kSignedProperties) && reference->digestResult == -1)
      return true;
  }
  return false;
}

DWORD CqemXmlSignature::GetSigningTime(CqemTime& out) const noexcept {
  // A changed time is no time the signer gave.
  if (properties.signingTime.IsEmpty() || SignedPropertiesFailed()) return 0;
  try {
    CqemTime time;
    // Decoding goes into a local, so out is written only on success and keeps its old value
    // whenever 0 is returned.
    if (time.ReadDer(properties.signingTime) != QEM_S_OK || time.GetKind() != 0) return 0;
    out = time;
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
