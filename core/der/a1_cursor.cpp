// DER cursor over a byte stream: header reading and element copies.
#include "core/der/a1_cursor.h"

#include <cstdint>

#include "core/base/byte_string.h"
#include "core/der/a1_input.h"
#include "core/der/internal/stream_io.h"

namespace qem::der {

DWORD SeekTo(CqemA1Input& input, DWORD offset) {
  constexpr DWORD kMaxStep = 0x7FFFFFFF;
  DWORD step = offset > kMaxStep ? kMaxStep : offset;
  DWORD rc = input.Seek(static_cast<LONG>(step), 0);
  for (DWORD done = step; rc == QEM_S_OK && done < offset; done += step) {
    step = offset - done > kMaxStep ? kMaxStep : offset - done;
    rc = input.Seek(static_cast<LONG>(step), 1);
  }
  return rc;
}

bool ReadExact(CqemA1Input& input, void* buffer, DWORD count) {
  DWORD read = 0;
  return input.Read(buffer, count, &read) == QEM_S_OK && read == count;
}

// Reads count bytes at offset into out, clipped to the end of the stream.
static DWORD ReadRange(CqemA1Input& input, DWORD offset, DWORD count, CqemString& out) {
  const DWORD size = input.GetSize();
  const DWORD available = offset < size ? size - offset : 0;
  if (count > available) count = available;
  const DWORD rc = SeekTo(input, offset);
  if (rc != QEM_S_OK) {
    out.Free();
    return rc;
  }
  DWORD read = 0;
  return input.ReadIntoString(out, count, &read);
}

}  // namespace qem::der

using qem::der::ReadExact;

CqemA1Input::~CqemA1Input() = default;

DWORD CqemA1Input::ReadIntoString(CqemString& out, DWORD count, DWORD* read) {
  if (read) *read = 0;
  const DWORD size = GetSize();
  if (count > size) count = size;
  if (out.Allocate(count) != 1) return QEM_E_MEMORY;
  DWORD got = 0;
  const DWORD rc = count != 0 ? Read(out.GetData(), count, &got) : QEM_S_OK;
  if (rc != QEM_S_OK || got > count) got = 0;
  out.SetLength(got);
  if (read) *read = got;
  return rc;
}

const CqemString& CqemA1Input::GetName() {
  static const CqemString empty;
  return empty;
}

void CqemA1Cursor::Init() {
  m_dwElementStart = 0;
  m_dwPosition = 0;
  m_dwLimit = 0;
  m_lTag = -1;
  m_dwHeaderLength = 0;
  m_dwContentOffset = 0;
  m_dwContentLength = 0;
  m_bHasMore = 0;
  m_bLenient = 0;
  m_bIndefinite = 0;
}

void CqemA1Cursor::CopyFrom(const CqemA1Cursor& other) {
  if (&other == this) return;
  const LONG tag = m_lTag;
  *this = other;
  m_lTag = tag;
}

DWORD CqemA1Cursor::SetToStreamPosition(CqemA1Input& input) {
  Init();
  DWORD offset = 0;
  const DWORD rc = input.Tell(&offset);
  if (rc != QEM_S_OK) return rc;
  m_dwElementStart = offset;
  m_dwPosition = offset;
  m_dwContentOffset = offset;
  return rc;
}

LONG CqemA1Cursor::ReadNext(CqemA1Input& input) {
  m_bHasMore = 0;
  m_bIndefinite = 0;
  const DWORD size = input.GetSize();
  if (m_dwLimit == 0 || m_dwLimit > size) m_dwLimit = size;
  m_lTag = -1;
  const DWORD start = m_dwPosition;
  if (start >= m_dwLimit) return -1;

  BYTE header[6];
  if (qem::der::SeekTo(input, start) != QEM_S_OK || !ReadExact(input, header, 1)) return 0;

  DWORD headerLength = 1;
  std::uint64_t contentLength = 0;
  bool indefinite = false;
  if (header[0] == 0x00) {
    // End-of-contents marker of an indefinite-length element: 00 00.
    if (!ReadExact(input, header + 1, 1) || header[1] != 0x00) return -2;
    headerLength = 2;
  } else if (header[0] != 0xFF) {
    if (!ReadExact(input, header + 1, 1)) return -2;
    headerLength = 2;
    const BYTE lengthByte = header[1];
    if (lengthByte == 0x80) {
      if (std::uint64_t(start) + 2 > m_dwLimit) return -2;
      indefinite = true;
      contentLength = m_dwLimit - start - 2;
    } else if (lengthByte >= 0x81 && lengthByte <= 0x84) {
      const DWORD count = lengthByte & 0x7F;
      if (!ReadExact(input, header + 2, count)) return -2;
      headerLength += count;
      for (DWORD i = 0; i < count; ++i) contentLength = (contentLength << 8) | header[2 + i];
    } else {
      contentLength = lengthByte;
    }
  }

  const std::uint64_t end = std::uint64_t(start) + headerLength + contentLength;
  m_bHasMore = end < m_dwLimit;
  if (end > m_dwLimit && !m_bLenient) return -2;

  m_bIndefinite = indefinite;
  // A lenient read of an overrunning element stops at the limit, so the next read ends there.
  m_dwPosition = end > m_dwLimit ? m_dwLimit : static_cast<DWORD>(end);
  m_dwContentLength = static_cast<DWORD>(contentLength);
  m_dwContentOffset = start + headerLength;
  m_dwHeaderLength = headerLength;
  m_lTag = header[0];
  return m_lTag;
}

void CqemA1Cursor::StepInside() {
  if (m_dwPosition == m_dwElementStart && m_dwHeaderLength != 0)
    m_dwPosition = m_dwElementStart + m_dwHeaderLength;
  else
    m_dwPosition = m_dwContentOffset;
}

LONG CqemA1Cursor::ReadInside(CqemA1Input& input) {
  StepInside();
  return ReadNext(input);
}

DWORD CqemA1Cursor::GetTlv(CqemA1Input& input, CqemString& out) const {
  const std::uint64_t whole = std::uint64_t(m_dwHeaderLength) + m_dwContentLength;
  return qem::der::ReadRange(input, GetElementOffset(),
                             whole > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(whole), out);
}

DWORD CqemA1Cursor::GetContent(CqemA1Input& input, CqemString& out) const {
  return qem::der::ReadRange(input, m_dwContentOffset, m_dwContentLength, out);
}
