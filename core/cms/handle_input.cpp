// The byte stream over a borrowed file handle.
#include "core/cms/internal/handle_input.h"

#include "core/base/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"

namespace qem::cms {

// Adapts a borrowed Windows file handle to the input interface the stream readers use. The size is
// taken once here, and only a handle that yields one becomes usable. The other calls work on the
// handle's own file pointer, so anyone else moving it also moves this stream.
HandleInput::HandleInput(HANDLE file) noexcept : m_hFile(file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return;
  // The stream cursor counts in 32 bits; a larger file is read as far as it reaches.
  m_dwSize = size.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(size.QuadPart);
  m_bUsable = true;
}

DWORD HandleInput::Seek(LONG offset, DWORD origin) {
  if (!m_bUsable) return QEM_E_INVALID_PARAMETER;
  if (origin > FILE_END) return QEM_E_INVALID_PARAMETER;
  LARGE_INTEGER distance{};
  // The signed offset widens to 64 bits, so a negative one moves backwards.
  distance.QuadPart = offset;
  return SetFilePointerEx(m_hFile, distance, nullptr, origin) ? QEM_S_OK : CqemLastErrorStatus();
}

DWORD HandleInput::Tell(DWORD* position) {
  if (!m_bUsable) return QEM_E_INVALID_PARAMETER;
  LARGE_INTEGER now{};
  // Moving by zero from the current place only reports the position.
  if (!SetFilePointerEx(m_hFile, LARGE_INTEGER{}, &now, FILE_CURRENT)) return CqemLastErrorStatus();
  if (position)
    *position = now.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(now.QuadPart);
  return QEM_S_OK;
}

DWORD HandleInput::Read(void* buffer, DWORD count, DWORD* read) {
  if (read) *read = 0;
  if (!m_bUsable) return QEM_E_INVALID_PARAMETER;
  DWORD done = 0;
  const BOOL ok = ReadFile(m_hFile, buffer, count, &done, nullptr);
  if (read) *read = done;
  return ok ? QEM_S_OK : CqemLastErrorStatus();
}

BOOL HandleInput::HasMore() {
  DWORD position = 0;
  // Beyond 32 bits both values clamp to 0xFFFFFFFF, so the comparison fails and reading ends.
  return m_bUsable && Tell(&position) == QEM_S_OK && position < m_dwSize ? TRUE : FALSE;
}

}  // namespace qem::cms
