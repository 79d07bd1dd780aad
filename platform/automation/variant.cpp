// VARIANT init, clear and the two copies.
#include "platform/automation/variant.h"

#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/internal/variant_kind.h"
#include "platform/automation/safe_array.h"

using platform::automation::IsValidVariantType;

namespace {

HRESULT CopyBstr(BSTR source, BSTR* out) {
  *out = nullptr;
  if (!source) return S_OK;
  *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A copy of a non-reference value into a fresh variant: strings and arrays deep, interfaces
// AddRef'd.
HRESULT CopyValue(const VARIANT& source, VARIANT* out) {
  VARIANT copy = source;
  if (source.vt & VT_ARRAY) {
    const HRESULT hr = SafeArrayCopy(source.parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (source.vt == VT_BSTR) {
    const HRESULT hr = CopyBstr(source.bstrVal, &copy.bstrVal);
    if (FAILED(hr)) return hr;
  } else if ((source.vt == VT_UNKNOWN || source.vt == VT_DISPATCH) && source.punkVal) {
    source.punkVal->AddRef();
  }
  *out = copy;
  return S_OK;
}

std::size_t ScalarSize(VARTYPE base) {
  switch (base) {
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
    default:
      return 8;  // I8, UI8, R8, CY, DATE
  }
}

// The value a by-reference variant refers to, as an owned copy.
HRESULT CopyReferenced(const VARIANT& source, VARIANT* out) {
  if (!source.byref) return E_INVALIDARG;
  const VARTYPE vt = source.vt & ~VT_BYREF;
  VARIANT copy;
  VariantInit(&copy);
  if (vt == VT_VARIANT) {
    const VARIANT& inner = *source.pvarVal;
    if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    return VariantCopyInd(out, &inner);
  }
  if (vt & VT_ARRAY) {
    const HRESULT hr = SafeArrayCopy(*source.pparray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_BSTR) {
    const HRESULT hr = CopyBstr(*source.pbstrVal, &copy.bstrVal);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    copy.punkVal = *source.ppunkVal;
    if (copy.punkVal) copy.punkVal->AddRef();
  } else {
    std::memcpy(&copy.llVal, source.byref, ScalarSize(vt));
  }
  copy.vt = vt;
  *out = copy;
  return S_OK;
}

// Moves a freshly made value into the destination, which is cleared first; on a failed clear
// the fresh value is freed and the destination left as it was.
HRESULT Install(VARIANT* dest, VARIANT* fresh) {
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    (void)VariantClear(fresh);
    return hr;
  }
  *dest = *fresh;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) noexcept {
  if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) noexcept {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal) {
      pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  pvarg->llVal = 0;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy = *pvargSrc;  // a reference is copied as the same reference
  const HRESULT hr = (pvargSrc->vt & VT_BYREF) ? S_OK : CopyValue(*pvargSrc, &copy);
  if (FAILED(hr)) {
    (void)VariantClear(pvargDest);
    return hr;
  }
  return Install(pvargDest, &copy);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT copy;
  VariantInit(&copy);
  const HRESULT hr = CopyReferenced(*pvargSrc, &copy);
  if (FAILED(hr)) return hr;
  // Clearing a by-reference destination frees nothing, so in-place dereferencing is safe.
  return Install(pvarDest, &copy);
}
