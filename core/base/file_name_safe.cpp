// CqemString::MakeFileNameSafe: identifiers (issuer names, addresses) turned into file names.
#include <cstring>

#include "core/base/byte_string.h"

DWORD CqemString::MakeFileNameSafe() noexcept {
  if (m_dwLength == 0 || !m_pData) return QEM_S_OK;
  if (!CqemSucceeded(MakeOwned(0))) return QEM_E_MEMORY;
  static constexpr char kUnsafe[] = "\"*?\\:/|><";
  for (DWORD i = 0; i < m_dwLength; ++i) {
    const BYTE b = m_pData[i];
    if (b < 32 || std::memchr(kUnsafe, b, sizeof kUnsafe - 1)) m_pData[i] = '_';
  }
  return QEM_S_OK;
}
