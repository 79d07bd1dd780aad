// DER output of the CMS writers: header sizes, headers into a string, checked writes to a file.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

namespace qem::cms {

// The size of an element with a one-byte tag around contentLength bytes.
ULONGLONG ElementSize(ULONGLONG contentLength) noexcept;

// Appends a one-byte tag and the DER length. 1, or 0xE100FFFA.
DWORD AppendHeader(CqemString& out, BYTE tag, ULONGLONG contentLength) noexcept;
// Appends tag, length and the bytes. 1, or 0xE100FFFA.
DWORD AppendElement(CqemString& out, BYTE tag, const CqemString& content) noexcept;
// Appends the bytes (nothing for an empty string). 1, or 0xE100FFFA.
DWORD AppendBytes(CqemString& out, const CqemString& bytes) noexcept;

// Writes to an open handle and keeps the first failure: after it nothing more is written, so a
// caller checks once at the end.
class HandleWriter final {
 public:
  explicit HandleWriter(HANDLE file) noexcept : m_hFile(file) {}

  bool Write(const void* data, DWORD length) noexcept;
  bool Write(const CqemString& bytes) noexcept { return Write(bytes.GetData(), bytes.GetLength()); }
  bool Header(BYTE tag, ULONGLONG contentLength) noexcept;
  // Records a failure found by the caller (a content file that cannot be read).
  void Fail(DWORD status) noexcept {
    if (m_dwResult == 1) m_dwResult = status;
  }

  bool IsOk() const noexcept { return m_dwResult == 1; }
  // 1, or the status of the first failure (the last-error status of a write).
  DWORD GetResult() const noexcept { return m_dwResult; }

 private:
  HANDLE m_hFile;
  DWORD m_dwResult = 1;
};

}  // namespace qem::cms
