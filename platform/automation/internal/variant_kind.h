// Which VARTYPEs a VARIANT may hold, shared by the variant and conversion code.
#pragma once

#include "platform/automation/ole_types.h"

namespace platform::automation {

// A scalar or owned base type that may stand alone in a VARIANT (not EMPTY/NULL/VARIANT).
inline bool IsValueType(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR:
    case VT_BOOL:
      return true;
    default:
      return false;
  }
}

// True for every vt a VARIANT of this layer can carry.
inline bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE modifiers = vt & ~VT_TYPEMASK;
  if (modifiers & ~(VT_ARRAY | VT_BYREF)) return false;
  if (base == VT_EMPTY || base == VT_NULL) return modifiers == 0;
  if (base == VT_VARIANT) return modifiers != 0;
  return IsValueType(base);
}

}  // namespace platform::automation
