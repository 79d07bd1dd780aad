// DER output of the CMS writers.
#include "core/cms/internal/der_writer.h"

#include "core/base/result_codes.h"
#include "core/base/der_length.h"
#include "platform/os/file.h"

namespace qem::cms {

// Builds DER elements either in memory, appended to a CqemString, or straight into a file handle.
// AppendElement and HandleWriter::Header both get tag and length from AppendHeader, so the two
// routes give the same header bytes. ElementSize tells the full size beforehand: 200 content bytes
// need a two-byte length and a tag, 203 in all.
ULONGLONG ElementSize(ULONGLONG contentLength) noexcept {
  CqemDerLength length;
  length.SetValue(contentLength);
  return contentLength + length.GetEncodedSize() + 1;
}

DWORD AppendHeader(CqemString& out, BYTE tag, ULONGLONG contentLength) noexcept {
  CqemDerLength length;
  length.SetValue(contentLength);
  CqemString encoded;
  if (length.Encode(encoded) != 1) return QEM_E_MEMORY;
  if (out.AppendBytes(&tag, 1) != 1) return QEM_E_MEMORY;
  return out.AppendBytes(encoded.GetData(), encoded.GetLength()) == 1 ? 1 : QEM_E_MEMORY;
}

DWORD AppendBytes(CqemString& out, const CqemString& bytes) noexcept {
  // Empty bytes succeed without touching out, so an element with empty content is just its header.
  if (bytes.GetLength() == 0) return 1;
  return out.AppendBytes(bytes.GetData(), bytes.GetLength()) == 1 ? 1 : QEM_E_MEMORY;
}

DWORD AppendElement(CqemString& out, BYTE tag, const CqemString& content) noexcept {
  const DWORD header = AppendHeader(out, tag, content.GetLength());
  return header == 1 ? AppendBytes(out, content) : header;
}

bool HandleWriter::Write(const void* data, DWORD length) noexcept {
  if (!IsOk()) return false;
  if (length == 0) return true;
  const BYTE* p = static_cast<const BYTE*>(data);
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(m_hFile, p, length, &written, nullptr)) {
      m_dwResult = CqemLastErrorStatus();
      return false;
    }
    // WriteFile may take fewer bytes than asked, so the loop goes on; without this check, a
    // success with zero bytes would repeat forever.
    if (written == 0) {
      m_dwResult = QEM_E_EXCEPTION;
      return false;
    }
    p += written;
    length -= written;
  }
  return true;
}

bool HandleWriter::Header(BYTE tag, ULONGLONG contentLength) noexcept {
  CqemString header;
  const DWORD made = AppendHeader(header, tag, contentLength);
  if (made != 1) {
    Fail(made);
    return false;
  }
  return Write(header);
}

}  // namespace qem::cms
