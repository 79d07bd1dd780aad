// The CMS content-type walk: outer ContentInfo type, then a closer look at SignedData and
// EnvelopedData, reading only element headers and a few bytes of OIDs.
#include "core/cms/content_type.h"

#include <cstring>

#include "core/base/result_codes.h"
#include "core/cms/internal/handle_input.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"

namespace {

constexpr BYTE kContentTypePrefix[10] = {0x06, 0x09, 0x2A, 0x86, 0x48,
                                         0x86, 0xF7, 0x0D, 0x01, 0x07};
constexpr BYTE kIdData[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr BYTE kIdSignedData[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                    0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr BYTE kIdTstInfo[13] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                 0x0D, 0x01, 0x09, 0x10, 0x01, 0x04};

constexpr LONG kSequence = 0x30;
constexpr LONG kSet = 0x31;
constexpr LONG kInteger = 0x02;
constexpr LONG kOid = 0x06;
constexpr LONG kContext0 = 0xA0;

// One walk over one stream; each step reads the next element or the first one inside.
class Walk {
 public:
  explicit Walk(CqemA1Input& input) : m_input(input) {}

  LONG Next() { return m_cursor.ReadNext(m_input); }

  // Steps into the element last read. A definite length also bounds the reads inside it, so an
  // empty or short element never lends its sibling's bytes.
  LONG Enter() {
    if (!m_cursor.m_bIndefinite)
      m_cursor.m_dwLimit = m_cursor.m_dwContentOffset + m_cursor.m_dwContentLength;
    return m_cursor.ReadInside(m_input);
  }

  DWORD ElementSize() const {
    const ULONGLONG size = ULONGLONG(m_cursor.m_dwHeaderLength) + m_cursor.m_dwContentLength;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
  }
  DWORD ContentLength() const { return m_cursor.m_dwContentLength; }
  bool IsIndefinite() const { return m_cursor.m_bIndefinite != 0; }

  // Whether the element last read (header included) is exactly these bytes.
  bool ElementIs(const BYTE* bytes, DWORD count) {
    BYTE head[16];
    return ElementSize() == count && ReadAt(m_cursor.GetElementOffset(), head, count) &&
           std::memcmp(head, bytes, count) == 0;
  }

  // Reads count bytes at offset; false when fewer are there.
  bool ReadAt(DWORD offset, BYTE* out, DWORD count) {
    if (m_input.Seek(static_cast<LONG>(offset), 0) != QEM_S_OK) return false;
    DWORD read = 0;
    return m_input.Read(out, count, &read) == QEM_S_OK && read == count;
  }

  const CqemA1Cursor& Cursor() const { return m_cursor; }

 private:
  CqemA1Input& m_input;
  CqemA1Cursor m_cursor;
};

// SignedData: [0] { SEQUENCE { INTEGER, SET, SEQUENCE encapContentInfo ... } }.
void RefineSignedData(Walk& walk, LONG& result) {
  if (walk.Next() != kContext0 || walk.Enter() != kSequence || walk.Enter() != kInteger ||
      walk.Next() != kSet || walk.Next() != kSequence)
    return;
  if (!walk.IsIndefinite() && walk.ContentLength() == 11) {
    result = kCqemCmsDetachedSignature;  // eContentType alone
  } else if (walk.IsIndefinite() && walk.ContentLength() > 12) {
    // Indefinite form of the same: the OID directly followed by end-of-contents (00 00). Only
    // these 13 bytes are read, however long the element claims to be.
    BYTE head[13];
    if (walk.ReadAt(walk.Cursor().m_dwContentOffset, head, sizeof head) &&
        std::memcmp(head, kIdData, sizeof kIdData) == 0 && head[11] == 0 && head[12] == 0)
      result = kCqemCmsDetachedSignature;
  }
  const LONG first = walk.Enter();
  if (first == kOid) {
    if (walk.ElementIs(kIdTstInfo, sizeof kIdTstInfo)) result = kCqemCmsTimeStampToken;
  } else {
    result = kCqemCmsNoContentType;
  }
}

// EnvelopedData: [0] { SEQUENCE { INTEGER, [0] originatorInfo?, SET, SEQUENCE { OID ... } } }.
void RefineEnvelopedData(Walk& walk, LONG& result) {
  if (walk.Next() != kContext0 || walk.Enter() != kSequence || walk.Enter() != kInteger) return;
  LONG tag = walk.Next();
  if (tag == kContext0) tag = walk.Next();
  if (tag != kSet || walk.Next() != kSequence || walk.Enter() != kOid) return;
  if (walk.ElementIs(kIdSignedData, sizeof kIdSignedData)) result = kCqemCmsEnvelopedSignature;
}

}  // namespace

DWORD CqemDetectCmsType(CqemA1Input& input, LONG* result) noexcept {
  if (!result) return QEM_E_INVALID_PARAMETER;
  if (input.Seek(0, 0) != QEM_S_OK) return QEM_E_INVALID_PARAMETER;
  *result = kCqemCmsNone;
  Walk walk(input);
  LONG tag = walk.Next();
  if (tag == kSequence) tag = walk.Enter();
  if (tag != kOid) return 0;

  BYTE oid[11];
  if (walk.ElementSize() < sizeof oid ||
      !walk.ReadAt(walk.Cursor().GetElementOffset(), oid, sizeof oid) ||
      std::memcmp(oid, kContentTypePrefix, sizeof kContentTypePrefix) != 0 || oid[10] < 1 ||
      oid[10] > 6)
    return 0;
  *result = kCqemCmsData + (oid[10] - 1);
  if (*result == kCqemCmsSignedData) RefineSignedData(walk, *result);
  if (*result == kCqemCmsEnvelopedData) RefineEnvelopedData(walk, *result);
  return QEM_S_OK;
}

DWORD CqemDetectCmsTypeOfHandle(HANDLE file, LONG* result) noexcept {
  if (!result) return QEM_E_INVALID_PARAMETER;
  qem::cms::HandleInput input(file);
  if (!input.IsUsable()) return QEM_E_INVALID_PARAMETER;
  return CqemDetectCmsType(input, result);
}
