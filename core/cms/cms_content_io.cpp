// CqemCmsContent: the encoded size of the encapsulated content and its export to a file.
#include "core/cms/cms_content.h"

#include <vector>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/base/der_length.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"

namespace {

// x plus its DER length field plus a one-byte tag.
ULONGLONG ElementSize(ULONGLONG x) {
  CqemDerLength length;
  length.SetValue(x);
  return x + length.GetEncodedSize() + 1;
}

// The size of the content file, 0 when it cannot be opened.
ULONGLONG FileSize(const CqemCmsContent& content) {
  if (content.m_hFile != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    const DWORD low = GetFileSize(content.m_hFile, &high);
    return low == INVALID_FILE_SIZE ? 0 : (ULONGLONG(high) << 32) | low;
  }
  CqemFile file;
  DWORD size = 0;
  if (file.Open(content.m_data.GetText(), 0) != QEM_S_OK || file.GetSize(&size) != QEM_S_OK)
    return 0;
  return size;
}

// Closes the handle when the scope ends.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

DWORD CqemCmsContent::GetEncodedLength(ULONGLONG* length, BOOL detached) const {
  const ULONGLONG typeSize = m_contentType.GetLength();
  ULONGLONG n = 0;
  if (m_bKind == kMemory && !detached) {
    n = m_data.GetLength();
  } else if (m_bKind == kFile && !detached) {
    n = FileSize(*this);
    if (m_lOffset >= 0 && n >= ULONGLONG(m_lOffset)) n -= ULONGLONG(m_lOffset);
    if (m_lLength >= 0 && n >= ULONGLONG(m_lLength)) n = ULONGLONG(m_lLength);
  } else {
    if (length) *length = typeSize + 2;
    return 1;
  }
  if (length) *length = ElementSize(typeSize + ElementSize(ElementSize(n)));
  return 1;
}

DWORD CqemCmsContent::SaveContent(const char* fileName, DWORD disposition) const {
  if (m_bKind == kMemory) return m_data.SaveFile(fileName, disposition);
  if (m_bKind != kNone && m_bKind != kFile) return 0;

  HandleCloser target{CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, disposition,
                                  FILE_ATTRIBUTE_ARCHIVE, nullptr)};
  if (target.handle == INVALID_HANDLE_VALUE) return CqemLastErrorStatus();
  if (m_bKind == kNone) return QEM_S_OK;

  DWORD result = QEM_S_OK;
  CqemFile source;
  result = source.Open(m_data.GetText(), 0);
  if (result == QEM_S_OK && m_lOffset > 0) result = source.Seek(m_lOffset, 0, nullptr);
  std::vector<BYTE> block(64 * 1024);
  ULONGLONG left = m_lLength >= 0 ? ULONGLONG(m_lLength) : ~0ULL;
  while (result == QEM_S_OK && left > 0) {
    const DWORD want =
        left < block.size() ? static_cast<DWORD>(left) : static_cast<DWORD>(block.size());
    DWORD got = 0;
    result = source.Read(block.data(), want, &got);
    if (result != QEM_S_OK) break;
    if (got == 0) {
      // The range ends before its length: the file changed since it was read.
      if (m_lLength >= 0) result = QEM_E_EXCEPTION;
      break;
    }
    DWORD written = 0;
    if (!WriteFile(target.handle, block.data(), got, &written, nullptr) || written != got) {
      result = CqemLastErrorStatus();
      break;
    }
    left -= got;
  }
  if (result != QEM_S_OK && (disposition == CREATE_NEW || disposition == CREATE_ALWAYS)) {
    // Nothing half-written stays behind.
    CloseHandle(target.handle);
    target.handle = INVALID_HANDLE_VALUE;
    DeleteFileA(fileName);
  }
  return result;
}
