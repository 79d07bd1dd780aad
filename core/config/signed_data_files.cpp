// CqemSignedDataFiles: the verdict of qemModSig, bound by name on the first check.
#include "core/config/signed_data_files.h"

#include "platform/os/library.h"
#include "platform/suite/modsig/module_signature.h"

#include <cstring>

namespace {

QemModSigCheckFileFn CheckFunction(const CqemDataFiles& files) noexcept {
  static const QemModSigCheckFileFn check = [&files]() noexcept -> QemModSigCheckFileFn {
    CqemString path;
    if (files.GetLibraryFolder(path) != QEM_S_OK) return nullptr;
    path.Append("qemModSig.dll");
    const HMODULE library = LoadLibraryA(path.GetText());
    if (!library) return nullptr;
    const auto function =
        reinterpret_cast<QemModSigCheckFileFn>(GetProcAddress(library, "QemModSigCheckFile"));
    if (!function) FreeLibrary(library);
    return function;
  }();
  return check;
}

}  // namespace

DWORD CqemSignedDataFiles::GetLibraryFolder(CqemString& out) const noexcept {
  if (m_folder.GetLength() == 0) return CqemDataFiles::GetLibraryFolder(out);
  return out.SetBytes(m_folder.GetData(), m_folder.GetLength()) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

bool CqemSignedDataFiles::MayRead(const CqemString& path) const noexcept {
  const QemModSigCheckFileFn check = CheckFunction(*this);
  if (!check) return false;
  const CqemString text(path);  // an owned copy ends in a zero byte, a view need not
  if (text.GetLength() == 0 || std::strlen(text.GetText()) != text.GetLength()) return false;
  return check(text.GetText()) != FALSE;
}
