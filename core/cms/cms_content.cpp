// CqemCmsContent: reading the encapsulated content from a stream, and its digests.
#include "core/cms/cms_content.h"

#include <new>

#include "core/base/exception.h"
#include "core/base/result_codes.h"
#include "core/crypto/digest_info.h"
#include "core/cms/internal/stream_walk.h"
#include "core/crypto/crypto_provider.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"
#include "core/ident/suite_ids.h"

namespace {

// Read finds the encapsulated content and records in m_bKind whether there is none, whether m_data
// holds it, or whether m_data holds only the name of the file it lies in. Digest hashes whichever
// applies and caches the result per algorithm, and GetDigestInfo calls it when the wanted slot is
// empty. SetDigestInfo goes the other way and supplies a finished digest in place of content.
// Cached digests belong to one content, so Read and Clear drop them.
constexpr BYTE kIdData[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

constexpr DWORD kSignatureFailure = 0xE100FFF2u;

// Slot order of the digest cache.
constexpr DWORD kSlotIds[9] = {kQemIdRipemd160, kQemIdSha1,   kQemIdSha224,
                               kQemIdSha256,    kQemIdSha384, kQemIdSha512,
                               kQemIdMd2,       kQemIdMd4,    kQemIdMd5};

// The digest id an RSA PKCS#1 signature id stands for; the id itself otherwise.
DWORD DigestIdOf(DWORD id) {
  // Lets GetDigestInfo accept a signature id as well as a digest id. Ids not listed pass through
  // and are rejected later if they have no slot.
  switch (id) {
    case kQemIdRsaRipemd160:
      return kQemIdRipemd160;
    case kQemIdSha1WithRsa:
      return kQemIdSha1;
    case kQemIdMd2WithRsa:
      return kQemIdMd2;
    case kQemIdMd4WithRsa:
      return kQemIdMd4;
    case kQemIdMd5WithRsa:
      return kQemIdMd5;
    case kQemIdSha256WithRsa:
      return kQemIdSha256;
    case kQemIdSha384WithRsa:
      return kQemIdSha384;
    case kQemIdSha512WithRsa:
      return kQemIdSha512;
    case kQemIdSha224WithRsa:
      return kQemIdSha224;
    default:
      return id;
  }
}

// Appends the contents of the primitive OCTET STRINGs inside the constructed one the cursor
// read last; the cursor moves behind it. false for any other element inside.
bool JoinSegments(CqemA1Input& input, CqemA1Cursor& cursor, CqemString& out, int depth) {
  // The nesting comes from the input, so the recursion needs a bound.
  if (depth > 16) return false;
  CqemA1Cursor child = qem::cms::Inside(cursor);
  CqemString segment;
  for (;;) {
    const LONG tag = child.ReadNext(input);
    // An indefinite string must end with a marker (0), a definite one with the end of its content
    // (-1). The opposite pairings fall through to the tag check below and fail.
    if (tag == 0 && cursor.m_bIndefinite) break;
    if (tag == -1 && !cursor.m_bIndefinite) return true;
    if (tag == 0x24) {
      if (!JoinSegments(input, child, out, depth + 1)) return false;
      continue;
    }
    if (tag != 0x04 || child.m_bIndefinite) return false;
    // The length comparison catches a segment that delivers fewer bytes than its header declares.
    if (child.GetContent(input, segment) != QEM_S_OK ||
        segment.GetLength() != child.m_dwContentLength)
      return false;
    // Lack of memory is thrown, so that the caller can tell it from false, which means malformed
    // input.
    if (segment.GetLength() > 0 && out.AppendBytes(segment.GetData(), segment.GetLength()) != 1)
      throw std::bad_alloc();
  }
  // Reached only for an indefinite string, whose end was unknown until the child cursor found it.
  cursor.m_dwPosition = child.m_dwPosition;
  return true;
}

}  // namespace

CqemCmsContent::CqemCmsContent() { (void)m_contentType.SetBytes(kIdData, sizeof kIdData); }

CqemCmsContent::~CqemCmsContent() = default;

DWORD CqemCmsContent::Read(CqemA1Input& input, CqemA1Cursor& cursor) {
  using qem::cms::Inside;
  CqemA1Cursor field = Inside(cursor);
  if (field.ReadNext(input) != 0x06 || field.GetTlv(input, m_contentType) != QEM_S_OK) return 0;
  m_data.Free();
  m_lOffset = -1;
  m_lLength = -1;
  m_bSequenceContent = 0;
  ClearDigests();

  const DWORD typeSize = field.m_dwHeaderLength + field.m_dwContentLength;
  // In a definite SEQUENCE the content is absent when the type fills it exactly, for example an
  // 11-byte type in a SEQUENCE of length 11.
  bool onlyType = !cursor.m_bIndefinite && cursor.m_dwContentLength == typeSize;
  if (cursor.m_bIndefinite) {
    // The look ahead uses a copy, so field stays directly behind the type whatever comes next.
    CqemA1Cursor peek(field);
    onlyType = peek.ReadNext(input) == 0;
  }
  if (onlyType) {
    m_bKind = kNone;
    m_bDetached = 1;
    cursor.m_dwPosition = field.m_dwPosition;  // an indefinite SEQUENCE: before its end marker
    if (!cursor.m_bIndefinite)
      cursor.m_dwPosition = cursor.m_dwContentOffset + cursor.m_dwContentLength;
    return QEM_S_OK;
  }

  if (field.ReadNext(input) != 0xA0) return 0;
  CqemA1Cursor inner = Inside(field);
  const LONG tag = inner.ReadNext(input);
  if (tag == 0x24) {
    // The offset is that of the first segment's header, while the length below counts only the
    // joined bytes. Offset plus length is therefore not the end of the content in the input.
    m_lOffset = static_cast<LONG>(inner.m_dwContentOffset);
    // Segments are joined in memory whatever their size, because a single file range cannot
    // describe pieces with headers between them.
    if (!JoinSegments(input, inner, m_data, 0)) return 0;
    m_lLength = static_cast<LONG>(m_data.GetLength());
    if (m_data.GetData() == nullptr && m_data.Allocate(0) != 1) return 0;
    m_bKind = kMemory;
  } else if ((tag == 0x04 || tag == 0x30) && !inner.m_bIndefinite) {
    m_bSequenceContent = tag == 0x30 ? 1 : 0;
    m_lOffset = static_cast<LONG>(inner.m_dwContentOffset);
    m_lLength = static_cast<LONG>(inner.m_dwContentLength);
    // Content above the limit stays in its file if the input has a name; without a name it has to
    // be loaded at any size.
    if (inner.m_dwContentLength <= kMaxInMemory || input.GetName().IsEmpty()) {
      if (inner.GetContent(input, m_data) != QEM_S_OK ||
          m_data.GetLength() != inner.m_dwContentLength)
        return 0;
      if (m_data.GetData() == nullptr && m_data.Allocate(0) != 1) return 0;
      m_bKind = kMemory;
    } else {
      // From here on m_data is a file name and not content. Digest reads the range given by
      // m_lOffset and m_lLength later, so the file must still hold the same bytes then.
      m_data = input.GetName();
      m_bKind = kFile;
    }
  } else {
    return 0;
  }
  m_bDetached = 0;
  if (!qem::cms::Leave(input, field, inner)) return 0;
  // Behind the content: a definite SEQUENCE ends here, an indefinite one at its marker.
  cursor.m_dwPosition = cursor.m_bIndefinite ? field.m_dwPosition
                                             : cursor.m_dwContentOffset + cursor.m_dwContentLength;
  return QEM_S_OK;
}

void CqemCmsContent::Clear() noexcept {
  ClearDigests();
  m_bSequenceContent = 0;
  m_bKind = kNone;
  // kNone with this flag at 0 is the cleared state; Read sets the flag to 1 when it finds a type
  // without content.
  m_bDetached = 0;
  (void)m_contentType.SetBytes(kIdData, sizeof kIdData);
  m_data.Free();
  m_hFile = INVALID_HANDLE_VALUE;
  m_lLength = -1;
  m_lOffset = -1;
}

// The position in kSlotIds is the index into m_digests, so the two must keep the same order and
// size. The result is null for an id that is not listed.
CqemString* CqemCmsContent::DigestSlot(DWORD algorithmId) noexcept {
  for (int i = 0; i < 9; ++i)
    if (kSlotIds[i] == algorithmId) return &m_digests[i];
  return nullptr;
}

void CqemCmsContent::ClearDigests() noexcept {
  for (CqemString& slot : m_digests) slot.Free();
  m_currentDigest.Free();
  m_digestInfoPrefix.Free();
}

DWORD CqemCmsContent::Digest(DWORD algorithmId) {
  CqemString* slot = DigestSlot(algorithmId);
  const CqemDigestInfo* info = CqemFindDigestInfo(algorithmId);
  if (slot == nullptr || info == nullptr) return 0;
  // Only a supplied digest exists, so there is nothing to hash. This reports success even when the
  // slot asked for is empty, which is why GetDigestInfo looks at the slot again afterwards.
  if (m_bKind == kDigestOnly) return QEM_S_OK;
  try {
    CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
    CqemString digest;
    DWORD result = 0;
    if (m_bKind == kFile) {
      result = provider.DigestFile(algorithmId, m_data.GetText(), m_lOffset, m_lLength, digest);
    } else {
      // Without content the digest is that of zero bytes.
      if (m_bKind == kNone) m_data.Free();
      // The provider refuses a string that never had storage; empty data is a valid input.
      if (m_data.GetData() == nullptr && m_data.Allocate(0) != 1) return QEM_E_MEMORY;
      result = provider.Digest(algorithmId, m_data, digest);
    }
    if (result != QEM_S_OK) return result;
    *slot = digest;
    // The slot gets its copy first, because digest may no longer hold the bytes after the move.
    m_currentDigest.MoveFrom(digest);
    if (m_digestInfoPrefix.SetBytes(info->header, info->headerLength) != 1) return QEM_E_MEMORY;
    return result;
  } catch (const CqemException& e) {
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemCmsContent::GetDigestInfo(DWORD algorithmId, CqemString& out) {
  const DWORD digestId = DigestIdOf(algorithmId);
  CqemString* slot = DigestSlot(digestId);
  const CqemDigestInfo* info = CqemFindDigestInfo(digestId);
  if (slot == nullptr || info == nullptr) return QEM_E_INVALID_PARAMETER;
  if (slot->IsEmpty()) {
    // Whatever code Digest failed with, the caller sees kSignatureFailure.
    if (!CqemSucceeded(Digest(digestId))) return kSignatureFailure;
    if (slot->IsEmpty()) return QEM_E_MEMORY;
  }
  // The result is the fixed header of the algorithm followed directly by the raw digest.
  if (out.SetBytes(info->header, info->headerLength) != 1 ||
      out.AppendBytes(slot->GetData(), slot->GetLength()) != 1)
    return QEM_E_MEMORY;
  return QEM_S_OK;
}

DWORD CqemCmsContent::SetDigestInfo(const CqemString& digestInfo) {
  // MD2 and MD4 are not tried, so a DigestInfo of theirs ends in QEM_E_INVALID_PARAMETER. The
  // seven ids here all occur in kSlotIds, so the slot lookup below cannot return null.
  constexpr DWORD kOrder[7] = {kQemIdMd5,    kQemIdSha1,   kQemIdSha224,   kQemIdSha256,
                               kQemIdSha384, kQemIdSha512, kQemIdRipemd160};
  for (DWORD id : kOrder) {
    const CqemDigestInfo* info = CqemFindDigestInfo(id);
    if (info == nullptr || digestInfo.StartsWithBytes(info->header, info->headerLength) == 0)
      continue;
    CqemString digest;
    if (digestInfo.MidFrom(digest, info->headerLength) != 1 ||
        m_digestInfoPrefix.SetBytes(info->header, info->headerLength) != 1)
      return QEM_E_MEMORY;
    *DigestSlot(id) = digest;
    m_currentDigest.MoveFrom(digest);
    // From now on Digest computes nothing, until Read or Clear sets another kind.
    m_bKind = kDigestOnly;
    return QEM_S_OK;
  }
  // No header matched, and the object has not been changed.
  return QEM_E_INVALID_PARAMETER;
}
