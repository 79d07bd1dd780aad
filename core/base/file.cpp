// CqemFile: Win32 file calls for a file, 64-bit checked offsets for a memory file.
#include "core/base/file.h"

#include <algorithm>
#include <cstring>

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace {

// SetFilePointer as a checked call: a result of 0xFFFFFFFF is a failure only when the last
// error says so.
bool MoveFilePointer(HANDLE file, LONG distance, DWORD method, DWORD& position) {
  SetLastError(ERROR_SUCCESS);
  position = SetFilePointer(file, distance, nullptr, method);
  return position != INVALID_SET_FILE_POINTER || GetLastError() == ERROR_SUCCESS;
}

}  // namespace

void CqemFile::Reset() noexcept {
  m_hFile = INVALID_HANDLE_VALUE;
  m_pBacking = nullptr;
  m_dwPosition = 0;
  m_dwSize = 0;
}

DWORD CqemFile::Close() noexcept {
  const bool wasOpen = IsOpen();
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  Reset();
  return wasOpen ? QEM_S_OK : 0;
}

bool CqemFile::IsOpen() const noexcept { return m_hFile != INVALID_HANDLE_VALUE || m_pBacking; }

DWORD CqemFile::Open(const char* name, int mode) noexcept {
  Close();
  if (!name) return QEM_E_INVALID_PARAMETER;
  HANDLE file;
  switch (mode) {
    case 0:
      file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case 1:
      file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case 2:
      file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_ARCHIVE, nullptr);
      break;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
  if (file == INVALID_HANDLE_VALUE) return CqemLastErrorStatus();
  DWORD end = 0;
  if (mode == 2 && !MoveFilePointer(file, 0, FILE_END, end)) {
    const DWORD status = CqemLastErrorStatus();
    CloseHandle(file);
    return status;
  }
  m_hFile = file;
  return QEM_S_OK;
}

void CqemFile::AttachString(CqemString* backing) noexcept {
  Close();
  m_pBacking = backing;
  m_dwSize = backing ? backing->GetLength() : 0;
}

DWORD CqemFile::Read(void* buffer, DWORD n, DWORD* read) noexcept {
  if (read) *read = 0;
  if (!buffer && n) return QEM_E_NULL_POINTER;
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DWORD got = 0;
    const BOOL ok = ReadFile(m_hFile, buffer, n, &got, nullptr);
    if (read) *read = got;
    return ok ? QEM_S_OK : CqemLastErrorStatus();
  }
  if (!m_pBacking) return QEM_E_EXCEPTION;
  const DWORD length = m_pBacking->GetLength();
  m_dwPosition = std::min({m_dwPosition, m_dwSize, length});
  const DWORD count = std::min({n, m_dwSize - m_dwPosition, length - m_dwPosition});
  if (count) std::memcpy(buffer, m_pBacking->GetData() + m_dwPosition, count);
  m_dwPosition += count;
  if (read) *read = count;
  return QEM_S_OK;
}

DWORD CqemFile::Write(const void* bytes, DWORD n, DWORD* written) noexcept {
  if (written) *written = 0;
  if (!bytes && n) return QEM_E_NULL_POINTER;
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DWORD put = 0;
    const BOOL ok = WriteFile(m_hFile, bytes, n, &put, nullptr);
    if (written) *written = put;
    if (!ok) return CqemLastErrorStatus();
    return put == n ? QEM_S_OK : QEM_E_EXCEPTION;
  }
  if (!m_pBacking) return QEM_E_EXCEPTION;
  if (n) {
    const DWORD rc = m_pBacking->AppendBytes(bytes, n);
    if (!CqemSucceeded(rc)) return rc;
  }
  if (written) *written = n;
  m_dwPosition = m_dwSize = m_pBacking->GetLength();
  return QEM_S_OK;
}

DWORD CqemFile::Seek(LONG distance, int origin, DWORD* oldPosition) noexcept {
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DWORD old = 0;
    if (!MoveFilePointer(m_hFile, 0, FILE_CURRENT, old)) return CqemLastErrorStatus();
    if (oldPosition) *oldPosition = old;
    if (origin < 0 || origin > 2) return QEM_E_INVALID_PARAMETER;
    DWORD moved = 0;
    return MoveFilePointer(m_hFile, distance, static_cast<DWORD>(origin), moved)
               ? QEM_S_OK
               : CqemLastErrorStatus();
  }
  if (!m_pBacking) return QEM_E_EXCEPTION;
  if (oldPosition) *oldPosition = m_dwPosition;
  std::int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = m_dwPosition;
      break;
    case 2:
      base = m_pBacking->GetLength();
      break;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
  const std::int64_t target = std::clamp<std::int64_t>(base + distance, 0, 0xFFFFFFFF);
  m_dwPosition = static_cast<DWORD>(target);
  return QEM_S_OK;
}

DWORD CqemFile::GetPosition(DWORD* position) noexcept {
  if (!position) return QEM_S_OK;
  if (m_hFile != INVALID_HANDLE_VALUE) {
    return MoveFilePointer(m_hFile, 0, FILE_CURRENT, *position) ? QEM_S_OK : CqemLastErrorStatus();
  }
  if (!m_pBacking) return QEM_E_EXCEPTION;
  *position = m_dwPosition;
  return QEM_S_OK;
}

DWORD CqemFile::GetSize(DWORD* size) noexcept {
  if (!IsOpen()) return QEM_E_EXCEPTION;
  if (!size) return 0;
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return CqemLastErrorStatus();
    if (high != 0) return QEM_E_MEMORY;  // beyond what a 32-bit size can say
    *size = low;
    return QEM_S_OK;
  }
  *size = std::min(m_dwSize, m_pBacking->GetLength());
  return QEM_S_OK;
}
