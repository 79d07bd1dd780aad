// CqemSetPathInInstallDir: bare data-file names are placed beside the library.
#include "core/config/install_path.h"

#include <cstring>

#include "core/ident/data_files.h"

// Joins folder and name in a local path that is moved into out only when both steps succeed; if
// either fails, out receives the bare text.
void CqemSetPathInInstallDir(CqemString& out, const char* text) noexcept {
  // The null test must come first, as strpbrk cannot take a null pointer.
  if (!text || std::strpbrk(text, "\\/")) {
    out.SetText(text);
    return;
  }
  CqemString path;
  if (CqemGetDataFiles().GetLibraryFolder(path) != QEM_S_OK ||
      path.AppendBytes(text, static_cast<DWORD>(std::strlen(text))) != 1) {
    out.SetText(text);
    return;
  }
  out.MoveFrom(path);
}
