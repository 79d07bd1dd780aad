// Byte strings and ANSI texts into VARIANTs and bytes back out of them.
#include "core/base/bytes_variant.h"

#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/os/win_errors.h"

#include <cstring>

DWORD CqemBytesToVariant(VARIANT* out, const CqemString& bytes) noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, bytes.GetLength());
  if (!array) return QEM_E_MEMORY;
  if (bytes.GetLength()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return QEM_E_MEMORY;
    }
    std::memcpy(data, bytes.GetData(), bytes.GetLength());
    SafeArrayUnaccessData(array);
  }
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return QEM_S_OK;
}

DWORD CqemVariantToBytes(const VARIANT& value, CqemString& out) noexcept {
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return QEM_E_INVALID_PARAMETER;
  SAFEARRAY* array = value.parray;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return QEM_E_INVALID_PARAMETER;
  const DWORD count = upper >= lower ? static_cast<DWORD>(upper - lower) + 1 : 0;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return QEM_E_INVALID_PARAMETER;
  CqemString bytes;
  const DWORD sized = bytes.SetBytes(data, count);
  SafeArrayUnaccessData(array);
  if (!CqemSucceeded(sized)) return QEM_E_MEMORY;
  out.MoveFrom(bytes);
  return QEM_S_OK;
}

void CqemTextToVariant(const char* text, DWORD length, VARIANT* out) noexcept {
  if (!out) return;
  VariantInit(out);
  out->vt = VT_BSTR;
  out->bstrVal = nullptr;
  if (!text) return;
  BSTR bstr = nullptr;
  if (length == 0) {
    bstr = SysAllocStringLen(nullptr, 0);
  } else if (length <= 0x7FFFFFFFu) {
    const int bytes = static_cast<int>(length);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    if (units > 0 && (bstr = SysAllocStringLen(nullptr, static_cast<UINT>(units))) != nullptr &&
        MultiByteToWideChar(CP_ACP, 0, text, bytes, bstr, units) != units) {
      SysFreeString(bstr);
      bstr = nullptr;
    }
  }
  if (bstr) {
    out->bstrVal = bstr;
  } else {
    out->vt = VT_ERROR;
    out->scode = E_OUTOFMEMORY;
  }
}
