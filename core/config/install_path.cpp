// CqemString::SetPathInInstallDir: bare data-file names are placed beside the library.
#include "core/base/byte_string.h"

#include "core/ident/data_files.h"

#include <cstring>

void CqemString::SetPathInInstallDir(const char* text) noexcept {
  if (!text || std::strpbrk(text, "\\/")) {
    SetText(text);
    return;
  }
  CqemString path;
  if (CqemGetDataFiles().GetLibraryFolder(path) != QEM_S_OK ||
      path.AppendBytes(text, static_cast<DWORD>(std::strlen(text))) != 1) {
    SetText(text);
    return;
  }
  MoveFrom(path);
}
