// The data-file locator and checker of the library, with its refuse-all default.
#include "core/ident/data_files.h"

#include "platform/os/folders.h"

#include <new>
#include <string>

namespace {

CqemDataFiles*& Installed() noexcept {
  static CqemDataFiles* files = nullptr;
  return files;
}

}  // namespace

DWORD CqemDataFiles::GetLibraryFolder(CqemString& out) const noexcept {
  // The core library is linked into the suite's shared libraries, which are installed together
  // in one folder beside Data/.
  try {
    const std::string folder = platform::InstallDir();
    return out.SetBytes(folder.data(), static_cast<DWORD>(folder.size())) == 1 ? QEM_S_OK
                                                                               : QEM_E_MEMORY;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemFixedDataFiles::GetLibraryFolder(CqemString& out) const noexcept {
  if (m_folder.GetLength() == 0) return CqemDataFiles::GetLibraryFolder(out);
  return out.SetBytes(m_folder.GetData(), m_folder.GetLength()) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

CqemDataFiles& CqemGetDataFiles() noexcept {
  static CqemFixedDataFiles refuseAll(false);
  CqemDataFiles* files = Installed();
  return files ? *files : refuseAll;
}

void CqemSetDataFiles(CqemDataFiles* files) noexcept { Installed() = files; }
