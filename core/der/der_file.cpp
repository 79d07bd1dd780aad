// DER element reader straight from a file.
#include "core/der/der_file.h"

#include "core/der/der_integer.h"

#include <cstdint>
#include <cstring>

#include "core/base/result_codes.h"

// Walks the elements of a file by offset. ReadNext parses the header at m_dwPosition, records the
// tag and the content range, and leaves the position behind the element, so repeated calls visit
// siblings while ReadInside descends. The content readers fetch by m_dwContentStart and
// m_dwContentLength and do not move that position, so reading a content does not disturb the walk.
// Element bytes come through ReadAt, which answers small ranges from one read-ahead block. Open
// has to succeed first, because m_dwSize bounds the elements.
void CqemDerFile::Reset() {
  m_name.Free();
  m_file.Close();
  m_dwSize = 0;
  m_dwPosition = 0;
  m_lTag = -1;
  m_dwContentLength = 0;
  m_dwContentStart = 0;
  m_dwHeaderLength = 0;
  std::memset(m_header, 0, sizeof m_header);
  // The block's range has to go too: on reuse for another file, bytes of the former one would
  // otherwise answer for the same offsets. The buffer itself stays allocated for the next refill.
  m_dwBlockStart = 0;
  m_dwBlockLength = 0;
}

DWORD CqemDerFile::Open(const char* name) {
  Reset();
  if (!name) return QEM_E_INVALID_PARAMETER;
  DWORD rc = m_file.Open(name, 0);
  if (rc != QEM_S_OK) return rc;
  rc = m_file.GetSize(&m_dwSize);
  if (rc != QEM_S_OK) {
    m_file.Close();
    // With size 0, SetPosition refuses every offset, whatever GetSize left here.
    m_dwSize = 0;
    return rc;
  }
  m_name.SetText(name);
  return QEM_S_OK;
}

LONG CqemDerFile::SetPosition(DWORD offset) {
  // An offset equal to the size is refused as well: a file of 10 bytes takes 0 to 9, an empty file
  // takes none.
  if (offset >= m_dwSize) return -1;
  m_dwPosition = offset;
  return 0;
}

// Seeks to an absolute offset; the file's Seek takes a signed 32-bit distance.
DWORD CqemDerFile::SeekTo(DWORD offset) {
  constexpr DWORD kMaxStep = 0x7FFFFFFF;
  // For 0xC0000000 this goes to 0x7FFFFFFF from the start, then the relative seek adds the
  // remaining 0x40000001.
  DWORD rc = m_file.Seek(static_cast<LONG>(offset > kMaxStep ? kMaxStep : offset), 0, nullptr);
  if (rc == QEM_S_OK && offset > kMaxStep)
    rc = m_file.Seek(static_cast<LONG>(offset - kMaxStep), 1, nullptr);
  return rc;
}

DWORD CqemDerFile::ReadAt(DWORD offset, BYTE* out, DWORD n, DWORD* got) {
  *got = 0;
  // Summed in 64 bits: offset 0xFFFFFFF0 with n 0x20 ends at 0x100000010, where a 32-bit sum would
  // wrap to 0x10 and seem to lie inside the block.
  const std::uint64_t end = std::uint64_t(offset) + n;
  // Anything not served from the block seeks first, so a file that is not open answers as
  // the file does.
  if (n == 0 || offset < m_dwBlockStart ||
      end > std::uint64_t(m_dwBlockStart) + m_dwBlockLength) {
    DWORD rc = SeekTo(offset);
    if (rc != QEM_S_OK || n == 0) return rc;
    // A large range goes directly into the caller's buffer; the block is not touched, so its old
    // range stays valid.
    if (n > kBlockSize) return m_file.Read(out, n, got);
    if (!m_block) m_block = std::make_unique<BYTE[]>(kBlockSize);
    // Marked empty before the refill, because a failing Read may already have overwritten part of
    // the buffer.
    m_dwBlockLength = 0;
    if (offset >= m_dwSize) return m_file.Read(out, n, got);
    // The check above keeps the subtraction from wrapping. With size 100000, offset 90000 asks for
    // 10000 bytes and offset 0 for 65536.
    const DWORD want = m_dwSize - offset < kBlockSize ? m_dwSize - offset : kBlockSize;
    DWORD read = 0;
    rc = m_file.Read(m_block.get(), want, &read);
    if (rc != QEM_S_OK) return rc;
    m_dwBlockStart = offset;
    m_dwBlockLength = read <= want ? read : 0;
  }
  // Reached with an empty block when the file gave nothing: success with *got 0. The sum cannot
  // wrap, as a block ends at m_dwSize at the latest.
  if (offset < m_dwBlockStart || offset >= m_dwBlockStart + m_dwBlockLength) return QEM_S_OK;
  const DWORD available = m_dwBlockStart + m_dwBlockLength - offset;
  *got = n < available ? n : available;
  std::memcpy(out, m_block.get() + (offset - m_dwBlockStart), *got);
  return QEM_S_OK;
}

LONG CqemDerFile::ReadNext() {
  // A failed read leaves no current element, so the integer and content readers refuse it.
  const LONG tag = ReadHeader();
  if (tag < 0) m_lTag = -1;
  return tag;
}

LONG CqemDerFile::ReadHeader() {
  // The header is collected in locals and the members change only after the last check, so a
  // refused element leaves m_dwPosition where it was.
  const DWORD start = m_dwPosition;
  BYTE header[6];
  DWORD got = 0;
  DWORD rc = ReadAt(start, header, 2, &got);
  if (rc != QEM_S_OK) return static_cast<LONG>(rc);
  if (got < 2) return -1;

  DWORD headerLength = 2;
  std::uint64_t contentLength = header[1];
  if (header[1] == 0x80) {
    contentLength = m_dwSize - start - 2;  // two bytes were there, so no wrap
  } else if (header[1] > 0x80) {
    // X.690 8.1.3.5: the low seven bits count the length bytes; more than four cannot
    // describe anything inside a file of 32-bit size.
    const DWORD count = header[1] & 0x7F;
    if (count > 4) return -2;
    rc = ReadAt(start + 2, header + 2, count, &got);
    if (rc != QEM_S_OK) return static_cast<LONG>(rc);
    if (got < count) return -2;
    headerLength += count;
    contentLength = 0;
    for (DWORD i = 0; i < count; ++i) contentLength = (contentLength << 8) | header[2 + i];
  }
  // With size 4, the bytes 04 03 AA BB give 0 + 2 + 3 = 5 and are refused. The 64-bit sum also
  // holds a four-byte length of FFFFFFFF without wrapping.
  if (std::uint64_t(start) + headerLength + contentLength > m_dwSize) return -2;

  std::memcpy(m_header, header, headerLength);
  m_dwHeaderLength = headerLength;
  m_dwContentLength = static_cast<DWORD>(contentLength);
  m_dwContentStart = start + headerLength;
  m_dwPosition = m_dwContentStart + m_dwContentLength;
  m_lTag = header[0];
  return m_lTag;
}

LONG CqemDerFile::ReadInside() {
  // The content start is 0 after Open, so this then reads the first element. The parent's end is
  // not a limit here: behind an empty content the next sibling is read, and callers compare
  // positions themselves.
  m_dwPosition = m_dwContentStart;
  return ReadNext();
}

LONG CqemDerFile::ReadSmallInteger(DWORD* value) {
  if (!value) return static_cast<LONG>(QEM_E_NULL_POINTER);
  if (m_lTag < 0 || m_dwContentLength > 4) return -1;
  BYTE bytes[4];
  DWORD got = 0;
  if (ReadAt(m_dwContentStart, bytes, m_dwContentLength, &got) != QEM_S_OK ||
      got != m_dwContentLength)
    return -1;
  DWORD number = 0;  // no sign extension: FF is 255
  for (DWORD i = 0; i < got; ++i) number = (number << 8) | bytes[i];
  *value = number;
  return 0;
}

LONG CqemDerFile::ReadInteger(DWORD* value) { return m_lTag == 2 ? ReadSmallInteger(value) : -1; }

LONG CqemDerFile::ReadEnumerated(DWORD* value) {
  return m_lTag == 10 ? ReadSmallInteger(value) : -1;
}

DWORD CqemDerFile::ReadSmallNumber(CqemDerInteger& out) {
  if (m_lTag != 2 && m_lTag != 10) return 0;
  const DWORD rc = GetContent(out.m_bytes);
  if (rc != QEM_S_OK) return rc;
  if (out.m_bytes.GetLength() <= 4) {
    DWORD number = 0;
    for (DWORD i = 0; i < out.m_bytes.GetLength(); ++i)
      number = (number << 8) | out.m_bytes.GetData()[i];
    out.m_dwValue = number;
    out.m_bytes.Free();
  }
  return QEM_S_OK;
}

DWORD CqemDerFile::GetContent(CqemString& out) {
  DWORD rc = out.Allocate(m_dwContentLength);
  // Allocate reports success as 1, not as QEM_S_OK, hence the different test.
  if (rc != 1) return rc;
  DWORD got = 0;
  rc = ReadAt(m_dwContentStart, out.GetData(), m_dwContentLength, &got);
  // Cuts the length down to the bytes that arrived, so the unread tail of the buffer is not taken
  // for content.
  out.SetLength(got <= m_dwContentLength ? got : 0);
  return rc;
}

DWORD CqemDerFile::GetTlv(CqemString& out) {
  const std::uint64_t whole = std::uint64_t(m_dwHeaderLength) + m_dwContentLength;
  if (whole > 0xFFFFFFFE) return QEM_E_MEMORY;
  DWORD rc = out.Allocate(static_cast<DWORD>(whole));
  if (rc != 1) return rc;
  // The header comes from the copy ReadHeader kept; only the content needs the file.
  std::memcpy(out.GetData(), m_header, m_dwHeaderLength);
  DWORD got = 0;
  rc = ReadAt(m_dwContentStart, out.GetData() + m_dwHeaderLength, m_dwContentLength, &got);
  out.SetLength(m_dwHeaderLength + (got <= m_dwContentLength ? got : 0));
  return rc;
}
