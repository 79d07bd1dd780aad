// VARIANT values for the kernel: ids, numbers, and text in both directions.
#include "kernel/base/internal/variant_values.h"

#include <new>
#include <string>

#include "core/base/guard.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace qem::kernel {

// Converts between VARIANTs and the kernel's numbers and texts. Integer types are read straight
// from the union, while texts and reals go through VariantChangeType. Running out of memory shows
// as an exception from TextOf but as null from NewBstr.
DWORD DataIdOf(const VARIANT& v) noexcept {
  if (v.vt == VT_I2) return static_cast<DWORD>(static_cast<LONG>(v.iVal));
  if (v.vt == VT_I4) return static_cast<DWORD>(v.lVal);
  return 0;
}

bool NumberOf(const VARIANT& v, DWORD& out) noexcept {
  switch (v.vt) {
    case VT_I1:
      // The step through LONG extends the sign, so a VT_I1 of -1 gives 0xFFFFFFFF, as a VT_I4 of
      // -1 does.
      out = static_cast<DWORD>(static_cast<LONG>(v.cVal));
      return true;
    case VT_UI1:
      out = v.bVal;
      return true;
    case VT_I2:
      out = static_cast<DWORD>(static_cast<LONG>(v.iVal));
      return true;
    case VT_UI2:
      out = v.uiVal;
      return true;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so true arrives as 0xFFFFFFFF and not as 1; test it against zero.
      out = static_cast<DWORD>(static_cast<LONG>(v.boolVal));
      return true;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      out = static_cast<DWORD>(v.lVal);
      return true;
    case VT_UI4:
    case VT_UINT:
      out = v.ulVal;
      return true;
    case VT_I8:
    case VT_UI8:
      out = static_cast<DWORD>(v.ullVal);
      return true;
    case VT_BSTR:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      break;
    default:
      return false;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_I4))) {
    out = static_cast<DWORD>(converted.lVal);
    return true;
  }
  // The second try serves values above the signed range: the text "3000000000" overflows VT_I4 but
  // fits VT_UI4.
  if (SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_UI4))) {
    out = converted.ulVal;
    return true;
  }
  return false;
}

CqemString TextOf(BSTR text) {
  CqemString result;
  if (!text) return result;
  // The length comes from the BSTR's own count, so embedded null characters do not cut the text.
  const std::string utf8 = platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  if (result.SetBytes(utf8.data(), static_cast<DWORD>(utf8.size())) != 1) throw std::bad_alloc();
  return result;
}

BSTR NewBstr(const CqemString& text) noexcept {
  try {
    const std::u16string wide =
        platform::Utf8ToUtf16(std::string_view(text.GetText(), text.GetLength()));
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  } catch (...) {
    qem::NoteCaught(__func__);
    return nullptr;
  }
}

}  // namespace qem::kernel
