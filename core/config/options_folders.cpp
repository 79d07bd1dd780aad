// CqemEnsureFolder: every missing folder along a path, parents first.
#include "core/config/options_folders.h"

#include "platform/os/file.h"
#include "platform/os/last_error.h"

namespace {

bool IsSeparator(BYTE ch) noexcept { return ch == '\\' || ch == '/'; }

bool IsFolder(const char* path) noexcept {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

DWORD CqemEnsureFolder(const CqemString& path) noexcept {
  CqemString work;
  if (!CqemSucceeded(work.SetBytes(path.GetData(), path.GetLength()))) return QEM_E_MEMORY;
  DWORD length = work.GetLength();
  if (length > 0 && IsSeparator(work.GetData()[length - 1])) work.SetLength(--length);
  if (length == 0) return QEM_E_INVALID_PARAMETER;
  if (IsFolder(work.GetText())) return QEM_S_OK;

  // Skip the drive ("C:\") or the root and a UNC server's leading separators.
  BYTE* text = work.GetData();
  const DWORD start = (length > 3 && text[1] == ':') ? 3 : 2;
  for (DWORD i = start; i < length; ++i) {
    if (!IsSeparator(text[i])) continue;
    const BYTE separator = text[i];
    text[i] = 0;
    (void)CreateDirectoryA(work.GetText(), nullptr);  // an existing parent is fine
    text[i] = separator;
  }
  if (CreateDirectoryA(work.GetText(), nullptr)) return QEM_S_OK;
  const DWORD error = GetLastError();
  if (IsFolder(work.GetText())) return QEM_S_OK;  // made by someone else meanwhile
  return CqemWin32Status(error);
}
