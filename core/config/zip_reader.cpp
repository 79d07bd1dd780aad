// The ZIP reader's directory walk: end record, central entries and local headers, all bounds-checked.
#include "core/config/zip_reader.h"

#include <vector>

namespace {

constexpr DWORD kEndSignature = 0x06054B50u;
constexpr DWORD kCentralSignature = 0x02014B50u;
constexpr DWORD kLocalSignature = 0x04034B50u;
constexpr DWORD kEndRecordSize = 22;
constexpr DWORD kCentralHeaderSize = 46;
constexpr DWORD kLocalHeaderSize = 30;
constexpr DWORD kMaxComment = 0xFFFF;
// CqemFile seeks with a signed 32-bit distance.
constexpr DWORD kMaxArchiveSize = 0x7FFFFFFFu;

WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

DWORD CqemZipReader::Open(const char* path) noexcept {
  Close();
  const DWORD rc = m_file.Open(path, 0);
  if (rc != QEM_S_OK) return rc;
  DWORD size = 0;
  if (m_file.GetSize(&size) != QEM_S_OK || size > kMaxArchiveSize) {
    Close();
    return QEM_S_OK;
  }
  m_dwSize = size;
  if (!FindDirectory()) Close();
  return QEM_S_OK;
}

DWORD CqemZipReader::Close() noexcept {
  m_dwSize = 0;
  m_wEntries = 0;
  m_dwDirectorySize = 0;
  m_dwDirectoryOffset = 0;
  return m_file.Close();
}

bool CqemZipReader::ReadAt(DWORD offset, void* buffer, DWORD n) noexcept {
  if (offset > m_dwSize || n > m_dwSize - offset) return false;
  if (m_file.Seek(static_cast<LONG>(offset), 0, nullptr) != QEM_S_OK) return false;
  DWORD read = 0;
  return m_file.Read(buffer, n, &read) == QEM_S_OK && read == n;
}

// The end record nearest the end of the file whose directory lies before it and starts with a
// central header. Searched backwards: a comment may hold the signature, the archive's own
// record is the last one that fits.
bool CqemZipReader::FindDirectory() noexcept {
  if (m_dwSize < kEndRecordSize) return false;
  const DWORD tailSize = m_dwSize < kEndRecordSize + kMaxComment ? m_dwSize : kEndRecordSize + kMaxComment;
  const DWORD tailStart = m_dwSize - tailSize;
  CqemString tail;
  if (tail.Allocate(tailSize) != 1 || !ReadAt(tailStart, tail.GetData(), tailSize)) return false;
  const BYTE* bytes = tail.GetData();
  for (DWORD i = tailSize - kEndRecordSize + 1; i-- > 0;) {
    const BYTE* p = bytes + i;
    if (Get32(p) != kEndSignature) continue;
    const WORD entries = Get16(p + 10);
    const DWORD size = Get32(p + 12);
    const DWORD offset = Get32(p + 16);
    if (i + kEndRecordSize + Get16(p + 20) > tailSize) continue;
    if (Get16(p + 4) != 0 || Get16(p + 6) != 0 || Get16(p + 8) != entries) continue;  // one disk
    if (entries == 0 || static_cast<ULONGLONG>(offset) + size > tailStart + i) continue;
    BYTE signature[4];
    if (size < kCentralHeaderSize || !ReadAt(offset, signature, 4) || Get32(signature) != kCentralSignature) {
      continue;
    }
    m_wEntries = entries;
    m_dwDirectorySize = size;
    m_dwDirectoryOffset = offset;
    return true;
  }
  return false;
}

bool CqemZipReader::NextEntry(DWORD& position, CqemZipEntry& entry) noexcept {
  if (!IsOpen()) return false;
  const DWORD start = position == 0 ? m_dwDirectoryOffset : position;
  const ULONGLONG directoryEnd = static_cast<ULONGLONG>(m_dwDirectoryOffset) + m_dwDirectorySize;
  if (start < m_dwDirectoryOffset || start + static_cast<ULONGLONG>(kCentralHeaderSize) > directoryEnd) {
    return false;
  }
  BYTE h[kCentralHeaderSize];
  if (!ReadAt(start, h, kCentralHeaderSize) || Get32(h) != kCentralSignature) return false;
  const WORD nameLength = Get16(h + 28);
  const WORD extraLength = Get16(h + 30);
  const WORD commentLength = Get16(h + 32);
  const ULONGLONG next = static_cast<ULONGLONG>(start) + kCentralHeaderSize + nameLength + extraLength + commentLength;
  if (next > directoryEnd) return false;

  CqemString name;
  CqemString extra;
  CqemString comment;
  DWORD at = start + kCentralHeaderSize;
  for (auto [field, length] : {std::pair{&name, nameLength}, {&extra, extraLength}, {&comment, commentLength}}) {
    if (length == 0) continue;
    if (field->Allocate(length) != 1 || !ReadAt(at, field->GetData(), length)) return false;
    at += length;
  }
  entry.wVersionMadeBy = Get16(h + 4);
  entry.wVersionNeeded = Get16(h + 6);
  entry.wFlags = Get16(h + 8);
  entry.wMethod = Get16(h + 10);
  entry.wTime = Get16(h + 12);
  entry.wDate = Get16(h + 14);
  entry.dwCrc32 = Get32(h + 16);
  entry.dwCompressedSize = Get32(h + 20);
  entry.dwUncompressedSize = Get32(h + 24);
  entry.wNameLength = nameLength;
  entry.wExtraLength = extraLength;
  entry.wCommentLength = commentLength;
  entry.wDiskStart = Get16(h + 34);
  entry.wInternalAttributes = Get16(h + 36);
  entry.dwExternalAttributes = Get32(h + 38);
  entry.dwLocalHeaderOffset = Get32(h + 42);
  entry.name.MoveFrom(name);
  entry.extra.MoveFrom(extra);
  entry.comment.MoveFrom(comment);
  position = static_cast<DWORD>(next);
  return true;
}

bool CqemZipReader::ReadLocalHeader(DWORD offset, CqemZipLocalHeader& header) noexcept {
  if (!IsOpen()) return false;
  BYTE h[kLocalHeaderSize];
  if (!ReadAt(offset, h, kLocalHeaderSize) || Get32(h) != kLocalSignature) return false;
  const WORD nameLength = Get16(h + 26);
  const WORD extraLength = Get16(h + 28);
  CqemString name;
  CqemString extra;
  if (nameLength && (name.Allocate(nameLength) != 1 || !ReadAt(offset + kLocalHeaderSize, name.GetData(), nameLength))) {
    return false;
  }
  if (extraLength && (extra.Allocate(extraLength) != 1 ||
                      !ReadAt(offset + kLocalHeaderSize + nameLength, extra.GetData(), extraLength))) {
    return false;
  }
  header.wVersionNeeded = Get16(h + 4);
  header.wFlags = Get16(h + 6);
  header.wMethod = Get16(h + 8);
  header.wTime = Get16(h + 10);
  header.wDate = Get16(h + 12);
  header.dwCrc32 = Get32(h + 14);
  header.dwCompressedSize = Get32(h + 18);
  header.dwUncompressedSize = Get32(h + 22);
  header.wNameLength = nameLength;
  header.wExtraLength = extraLength;
  header.name.MoveFrom(name);
  header.extra.MoveFrom(extra);
  return true;
}
