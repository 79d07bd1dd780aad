// DER cursor over a byte string: header reading and the cursor's copy operations.
#include "core/base/der_cursor.h"

#include "core/base/byte_string.h"
#include "core/base/internal/tlv_reader.h"

namespace qem::der {

LONG ReadTlv(const BYTE* data, DWORD size, CqemDerCursor& c, bool multiByteTags) {
  c.m_lTag = -1;
  if (c.m_dwLimit == 0 || c.m_dwLimit > size) c.m_dwLimit = size;
  const DWORD limit = c.m_dwLimit;
  const DWORD start = c.m_dwPosition;
  if (start >= limit || data == nullptr) {
    c.m_bHasMore = 0;
    return kEnd;
  }

  DWORD p = start;
  DWORD tag = data[p++];
  if (multiByteTags && (tag & 0x1F) == 0x1F) {
    // High-tag-number form: the bytes that follow carry the number while their top bit is set.
    // The tag is held in at most four bytes, so the loop stops there.
    while (p < limit) {
      const BYTE b = data[p++];
      tag = (tag << 8) | b;
      if (!(b & 0x80) || tag > 0xFFFFFF) break;
    }
  }
  if (tag == 0xFFFFFFFF) {  // padding of 0xFF bytes, not an element
    c.m_bHasMore = p < limit;
    return kEnd;
  }

  std::uint64_t contentLength = 0;
  if (tag != 0x00 && tag != 0xFF) {
    if (p >= limit) {
      c.m_bHasMore = 0;
      return kOverrun;
    }
    const BYTE lengthByte = data[p++];
    if (lengthByte >= 0x81 && lengthByte <= 0x84) {
      const DWORD count = lengthByte & 0x7F;
      if (std::uint64_t(p) + count > limit) {
        c.m_bHasMore = 0;
        return kOverrun;
      }
      for (DWORD i = 0; i < count; ++i) contentLength = (contentLength << 8) | data[p++];
    } else if (lengthByte == 0x80) {
      // Indefinite length: the rest of the string behind the header.
      contentLength = size - p;
    } else {
      contentLength = lengthByte;
    }
  }

  const DWORD headerLength = p - start;
  const std::uint64_t end = std::uint64_t(start) + headerLength + contentLength;
  c.m_bHasMore = end < limit;
  if (end > limit && !c.m_bLenient) return kOverrun;

  c.m_dwHeaderLength = headerLength;
  c.m_dwContentOffset = p;
  c.m_lTag = static_cast<LONG>(tag);
  c.m_dwContentLength = static_cast<DWORD>(contentLength);
  // A lenient read of an overrunning element stops at the limit, so the next read ends there.
  c.m_dwPosition = end > limit ? limit : static_cast<DWORD>(end);
  return c.m_lTag;
}

}  // namespace qem::der

void CqemDerCursor::Init() {
  m_dwElementStart = 0;
  m_dwPosition = 0;
  m_dwLimit = 0;
  m_lTag = -1;
  m_dwHeaderLength = 0;
  m_dwContentOffset = 0;
  m_dwContentLength = 0;
  m_bHasMore = 0;
  m_bLenient = 0;
}

void CqemDerCursor::CopyFrom(const CqemDerCursor& other) {
  if (&other == this) return;
  const BYTE hasMore = m_bHasMore;
  *this = other;
  m_bHasMore = hasMore;
}

void CqemDerCursor::SetToElement(const CqemDerCursor& other) {
  if (&other == this) return;
  // A fresh cursor (header length 0) lands on the first content byte.
  const DWORD start =
      other.m_dwContentOffset >= m_dwHeaderLength ? other.m_dwContentOffset - m_dwHeaderLength : 0;
  m_dwElementStart = start;
  m_dwPosition = start;
  m_dwLimit = other.m_dwPosition;
  m_lTag = other.m_lTag;
  m_dwHeaderLength = other.m_dwHeaderLength;
  m_dwContentOffset = other.m_dwContentOffset;
  m_dwContentLength = other.m_dwContentLength;
}

void CqemDerCursor::SetToContent(const CqemDerCursor& other) {
  if (&other == this) return;
  m_dwElementStart = other.m_dwContentOffset;
  m_dwPosition = other.m_dwContentOffset;
  m_dwContentOffset = other.m_dwContentOffset;
  m_dwContentLength = other.m_dwContentLength;
  m_dwLimit = other.m_dwPosition;
  m_lTag = 0;
  m_dwHeaderLength = 0;
}

#ifndef QEM_CONNECTOR_BUILD
void CqemDerCursor::AssignElement(const CqemDerCursor& other) {
  if (&other == this) return;
  m_dwElementStart = other.GetElementOffset();
  m_dwPosition = other.m_dwElementStart;
  m_dwLimit = other.m_dwPosition;
  m_lTag = other.m_lTag;
  m_dwHeaderLength = other.m_dwHeaderLength;
  m_dwContentOffset = other.m_dwContentOffset;
  m_dwContentLength = other.m_dwContentLength;
}
#endif

void CqemDerCursor::SpanWholeElement() {
  m_dwContentOffset -= m_dwHeaderLength;
  const std::uint64_t whole = std::uint64_t(m_dwContentLength) + m_dwHeaderLength;
  m_dwContentLength = whole > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(whole);
  m_dwHeaderLength = 0;
  m_dwPosition = m_dwContentOffset;
}

LONG CqemDerCursor::ReadNext(const CqemString& source) {
  return qem::der::ReadTlv(source.GetData(), source.GetLength(), *this, false);
}

LONG CqemDerCursor::ReadInside(const CqemString& source) {
  if (m_dwPosition == m_dwElementStart)
    m_dwPosition = m_dwHeaderLength != 0 ? m_dwElementStart + m_dwHeaderLength : m_dwContentOffset;
  else
    m_dwPosition = m_dwContentOffset;
  return ReadNext(source);
}
