// The byte size of one value of a scalar VARIANT type, shared by the wire format and the safe
// arrays.
#pragma once

#include <cstddef>

#include "platform/automation/ole_types.h"

namespace platform::automation {

// The number of bytes one value of a scalar type takes; 0 for other types.
constexpr std::size_t ScalarSize(VARTYPE vt) noexcept {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

}  // namespace platform::automation
