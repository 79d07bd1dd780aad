// CqemString::SetFromBstr: a BSTR to ANSI, sized from the measured conversion.
#include "core/base/byte_string.h"

#include "platform/automation/bstr.h"
#include "platform/os/text.h"

DWORD CqemString::SetFromBstr(OLECHAR* bstr) noexcept {
  Free();
  const UINT length = SysStringLen(bstr);
  DWORD rc = 0;
  constexpr DWORD kFlags = WC_COMPOSITECHECK | WC_DEFAULTCHAR;
  if (length > 0 && length <= 0x7FFFFFFF) {
    const int units = static_cast<int>(length);
    const int needed = WideCharToMultiByte(CP_ACP, kFlags, bstr, units, nullptr, 0, "_", nullptr);
    if (needed > 0 && CqemSucceeded(Allocate(static_cast<DWORD>(needed)))) {
      const int written = WideCharToMultiByte(
          CP_ACP, kFlags, bstr, units, reinterpret_cast<LPSTR>(m_pData), needed, "_", nullptr);
      if (written > 0) {
        SetLength(static_cast<DWORD>(written));
        rc = QEM_S_OK;
      } else {
        Free();
      }
    }
  }
  SysFreeString(bstr);
  return rc;
}
