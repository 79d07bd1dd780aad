// Ini values read with GetPrivateProfileStringA into a buffer that doubles while the value fills it.
#include "core/ident/internal/ini_value.h"

#include "core/base/byte_string.h"
#include "platform/os/profile.h"

#include <cstring>

namespace qem::ident {

DWORD ReadIniValue(const char* file, const char* section, const char* key,
                   CqemString& out) noexcept {
  if (!file || std::strlen(file) >= MAX_PATH || !section || !*section || !key || !*key)
    return QEM_E_INVALID_PARAMETER;
  for (DWORD size = 512;; size *= 2) {
    if (size > 0x10000000) return QEM_E_MEMORY;
    CqemString buffer;
    if (buffer.Allocate(size) != 1) return QEM_E_MEMORY;
    char* text = reinterpret_cast<char*>(buffer.GetData());
    const DWORD length = GetPrivateProfileStringA(section, key, "", text, size, file);
    if (length == size - 1) continue;  // filled to the brim: the value may have been cut
    if (length == 0) return 0;
    buffer.SetLength(length);
    out.MoveFrom(buffer);
    return QEM_S_OK;
  }
}

}  // namespace qem::ident
