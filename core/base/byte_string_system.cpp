// CqemString's system members: current time, files, temporary names.
//
// SaveFile never leaves a half-written file: a replacing save writes the target's one temporary
// file in the same folder, flushes it and renames it over the target (a first save creates
// nothing under the target's name before that); an append that fails is cut back to the old
// end; a new file that cannot be written is removed again.
#include "core/base/byte_string.h"

#include <cstdio>

#include "core/base/internal/element_range.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/path.h"
#include "platform/os/replacement_file.h"
#include "platform/os/time.h"

namespace {

// Closes a file handle on every path.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : m_handle(handle) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() { Close(); }
  HANDLE Get() const { return m_handle; }
  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
  // false when closing reports a failure (the last error tells why).
  bool Close() {
    if (m_handle == INVALID_HANDLE_VALUE) return true;
    const BOOL ok = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE m_handle;
};

// Writes all bytes, however many calls it takes. 0x21000001 or the last-error status.
DWORD WriteAll(HANDLE file, const BYTE* bytes, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, length, &written, nullptr)) return CqemLastErrorStatus();
    if (written == 0 || written > length) return CqemWin32Status(ERROR_WRITE_FAULT);
    bytes += written;
    length -= written;
  }
  return QEM_S_OK;
}

// Appends to an existing file (created first with OPEN_ALWAYS); a failed write is cut off again.
DWORD AppendToFile(const char* name, DWORD disposition, const BYTE* bytes, DWORD length) {
  HandleCloser file(
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return CqemLastErrorStatus();
  LARGE_INTEGER zero{};
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(file.Get(), zero, &end, FILE_END)) return CqemLastErrorStatus();
  DWORD rc = WriteAll(file.Get(), bytes, length);
  if (rc == QEM_S_OK && length && !FlushFileBuffers(file.Get())) rc = CqemLastErrorStatus();
  if (rc != QEM_S_OK) {
    SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(file.Get());
    return rc;
  }
  return file.Close() ? QEM_S_OK : CqemLastErrorStatus();
}

// CREATE_NEW: the file did not exist, so a failed write removes it again.
DWORD CreateNewFile(const char* name, const BYTE* bytes, DWORD length) {
  HandleCloser file(
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return CqemLastErrorStatus();
  DWORD rc = WriteAll(file.Get(), bytes, length);
  if (rc == QEM_S_OK && !FlushFileBuffers(file.Get())) rc = CqemLastErrorStatus();
  if (rc == QEM_S_OK && !file.Close()) rc = CqemLastErrorStatus();
  if (rc != QEM_S_OK) {
    file.Close();
    DeleteFileA(name);
  }
  return rc;
}

// CREATE_ALWAYS and TRUNCATE_EXISTING: the new contents go to the target's one temporary file
// (platform/os/replacement_file.h), which replaces the target only once it is complete on disk.
// A save killed on the way leaves the old target, or none, and at most that temporary file.
DWORD ReplaceFile(const char* name, DWORD disposition, const BYTE* bytes, DWORD length) {
  // An existing target is opened first, unshared, so the save fails where the direct open would
  // (a missing file for TRUNCATE_EXISTING, a file in use, a read-only file). A missing target is
  // not created here: until the rename nothing stands under its name.
  {
    HandleCloser target(CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.IsValid() &&
        (disposition == TRUNCATE_EXISTING || GetLastError() != ERROR_FILE_NOT_FOUND))
      return CqemLastErrorStatus();
  }
  // Closing the handle removes the temporary file unless the commit put it in place.
  HandleCloser file(CreateReplacementFileA(name));
  if (!file.IsValid()) return CqemLastErrorStatus();
  DWORD rc = WriteAll(file.Get(), bytes, length);
  if (rc == QEM_S_OK && !CommitReplacementFile(file.Get())) rc = CqemLastErrorStatus();
  return rc;
}

}  // namespace

DWORD CqemString::SetCurrentTime(DWORD flags) noexcept {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  if (now.wYear == 0) return QEM_E_EXCEPTION;
  char text[24];
  const int n = (flags & 1)
                    ? std::snprintf(text, sizeof text, "%02i%02i%02i%02i%02i%02iZ", now.wYear % 100,
                                    now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond)
                    : std::snprintf(text, sizeof text, "%04i%02i%02i%02i%02i%02iZ", now.wYear,
                                    now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return QEM_E_EXCEPTION;
  return SetBytes(text, static_cast<DWORD>(n));
}

DWORD CqemString::LoadFile(const char* name, DWORD offset, DWORD maxLength) noexcept {
  if (!name) return QEM_E_INVALID_PARAMETER;
  HandleCloser file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return CqemLastErrorStatus();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return CqemLastErrorStatus();
  if (size.QuadPart == 0) return 1;  // an empty file leaves the string as it was
  std::int64_t n = size.QuadPart;
  if (offset != 0) {
    if (offset < n) {
      LARGE_INTEGER at{};
      at.QuadPart = offset;
      if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) return CqemLastErrorStatus();
      n -= offset;
    } else {
      n = 0;
    }
  }
  if (maxLength != 0 && maxLength < n) n = maxLength;
  if (n > 0x7FFFFFFE || !CqemSucceeded(Allocate(static_cast<DWORD>(n)))) {
    Free();
    return QEM_E_MEMORY;
  }
  DWORD total = 0;
  while (total < m_dwLength) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), m_pData + total, m_dwLength - total, &read, nullptr) || read == 0)
      break;
    total += read;
  }
  const bool complete = total == m_dwLength;
  SetLength(total);
  return complete ? 1 : QEM_E_EXCEPTION;
}

DWORD CqemString::SaveFile(const char* name, DWORD disposition,
                           const CqemDerCursor* cursor) const noexcept {
  if (!name) return QEM_E_INVALID_PARAMETER;
  qem::ElementRange range;
  if (!qem::FindElementContent(*this, cursor, range)) return QEM_E_INVALID_PARAMETER;
  const BYTE* bytes = range.length ? m_pData + range.offset : nullptr;
  switch (disposition) {
    case OPEN_EXISTING:
    case OPEN_ALWAYS:
      return AppendToFile(name, disposition, bytes, range.length);
    case CREATE_NEW:
      return CreateNewFile(name, bytes, range.length);
    case CREATE_ALWAYS:
    case TRUNCATE_EXISTING:
      return ReplaceFile(name, disposition, bytes, range.length);
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

DWORD CqemString::WriteToHandle(HANDLE handle, DWORD* written) const noexcept {
  if (written) *written = 0;
  if (m_dwLength == 0) return 1;
  DWORD put = 0;
  const BOOL ok = WriteFile(handle, m_pData, m_dwLength, &put, nullptr);
  if (written) *written = put;
  return ok ? 1 : CqemLastErrorStatus();
}

DWORD CqemString::SetTempFileName(const char* prefix) noexcept {
  const char* stem = prefix ? prefix : "";
  CqemString folder;
  if (*stem == '\\' || *stem == '/') {
    ++stem;  // the folder is what this string holds
    if (!CqemSucceeded(folder.SetBytes(m_pData, m_dwLength))) return QEM_E_MEMORY;
  } else {
    const DWORD needed = GetTempPathA(0, nullptr);
    if (needed == 0) return CqemLastErrorStatus();
    if (!CqemSucceeded(folder.Allocate(needed))) return QEM_E_MEMORY;
    const DWORD got = GetTempPathA(needed, reinterpret_cast<LPSTR>(folder.m_pData));
    if (got == 0 || got >= needed) return got == 0 ? CqemLastErrorStatus() : QEM_E_EXCEPTION;
    folder.SetLength(got);
  }
  char name[MAX_PATH] = {};
  if (!GetTempFileNameA(folder.GetText(), stem, 0, name)) return CqemLastErrorStatus();
  SetText(name);
  return QEM_S_OK;
}
