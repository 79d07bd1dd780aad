// SAFEARRAY descriptors and data on the C heap; the element type lives in front of the descriptor.
#include "platform/automation/safe_array.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/internal/scalar_size.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/variant.h"

namespace {

// As automation lays it out: the VARTYPE sits in the 4 bytes before the descriptor
// (FADF_HAVEVARTYPE); the 16-byte prefix keeps the descriptor aligned.
constexpr std::size_t kPrefix = 16;
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

ULONG ElementSize(VARTYPE vt) {
  if (const std::size_t size = platform::automation::ScalarSize(vt))
    return static_cast<ULONG>(size);
  switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
      return FADF_HAVEVARTYPE;
  }
}

VARTYPE TypeOf(const SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD vt;
    std::memcpy(&vt, reinterpret_cast<const BYTE*>(psa) - sizeof(DWORD), sizeof vt);
    return static_cast<VARTYPE>(vt);
  }
  if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  return VT_EMPTY;
}

// Element count over all dimensions; false when the data would exceed 32 bits.
bool CountElements(const SAFEARRAY* psa, ULONG* count) {
  ULONGLONG n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    n *= psa->rgsabound[d].cElements;
    if (n * psa->cbElements > kMaxBytes) return false;
  }
  *count = static_cast<ULONG>(n);
  return true;
}

ULONG ElementCount(const SAFEARRAY* psa) {
  ULONG n = 0;
  return CountElements(psa, &n) ? n : 0;
}

void ClearElements(SAFEARRAY* psa, ULONG first, ULONG end) {
  if (!psa->pvData) return;
  auto* data = static_cast<BYTE*>(psa->pvData);
  const VARTYPE vt = TypeOf(psa);
  if (vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH && vt != VT_VARIANT)
    return;  // nothing owned
  for (ULONG i = first; i < end; ++i) {
    void* element = data + static_cast<std::size_t>(i) * psa->cbElements;
    if (vt == VT_BSTR) {
      BSTR* text = static_cast<BSTR*>(element);
      SysFreeString(*text);
      *text = nullptr;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      IUnknown** unknown = static_cast<IUnknown**>(element);
      if (*unknown) (*unknown)->Release();
      *unknown = nullptr;
    } else if (vt == VT_VARIANT) {
      (void)VariantClear(static_cast<VARIANT*>(element));
    }
  }
}

HRESULT CopyElement(VARTYPE vt, ULONG size, const void* from, void* to) {
  switch (vt) {
    case VT_BSTR: {
      const BSTR source = *static_cast<const BSTR*>(from);
      BSTR copy = nullptr;
      if (source) {
        copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
        if (!copy) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* unknown = *static_cast<IUnknown* const*>(from);
      if (unknown) unknown->AddRef();
      *static_cast<IUnknown**>(to) = unknown;
      return S_OK;
    }
    case VT_VARIANT:
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to),
                         const_cast<VARIANT*>(static_cast<const VARIANT*>(from)));
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

bool OwnsMemory(const SAFEARRAY* psa) {
  return !(psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
}

SAFEARRAY* AllocateDescriptor(VARTYPE vt, UINT cDims) {
  const std::size_t size =
      kPrefix + offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * cDims;
  auto* block = static_cast<BYTE*>(std::calloc(1, size));
  if (!block) return nullptr;
  const DWORD type = vt;
  std::memcpy(block + kPrefix - sizeof(DWORD), &type, sizeof type);
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FeaturesOf(vt);
  psa->cbElements = ElementSize(vt);
  return psa;
}

void FreeDescriptor(SAFEARRAY* psa) { std::free(reinterpret_cast<BYTE*>(psa) - kPrefix); }

// Allocates zeroed data for the bounds already in the descriptor.
bool AllocateData(SAFEARRAY* psa) {
  ULONG count = 0;
  if (!CountElements(psa, &count)) return false;
  // One byte at least, so an empty array still has data to hand out.
  psa->pvData = std::calloc(count ? count : 1, psa->cbElements);
  return psa->pvData != nullptr;
}

// Byte offset of the element, or false when an index is outside its bounds.
bool OffsetOf(const SAFEARRAY* psa, const LONG* rgIndices, std::size_t* offset) {
  std::size_t result = 0;
  std::size_t stride = 1;
  for (USHORT k = 0; k < psa->cDims; ++k) {
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - k];
    const LONGLONG index = static_cast<LONGLONG>(rgIndices[k]) - bound.lLbound;
    if (index < 0 || index >= static_cast<LONGLONG>(bound.cElements)) return false;
    result += static_cast<std::size_t>(index) * stride;
    stride *= bound.cElements;
  }
  *offset = result * psa->cbElements;
  return true;
}

std::atomic_ref<ULONG> Locks(SAFEARRAY* psa) { return std::atomic_ref<ULONG>(psa->cLocks); }

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) noexcept {
  if (cDims == 0 || cDims > 0xFFFF || !rgsabound || ElementSize(vt) == 0) return nullptr;
  SAFEARRAY* psa = AllocateDescriptor(vt, cDims);
  if (!psa) return nullptr;
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  if (!AllocateData(psa)) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept {
  if (!psa) return S_OK;
  if (Locks(psa).load() > 0) return DISP_E_ARRAYISLOCKED;
  ClearElements(psa, 0, ElementCount(psa));
  if (OwnsMemory(psa)) {
    std::free(psa->pvData);
    FreeDescriptor(psa);
  }
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept {
  if (!psa || !pvt) return E_INVALIDARG;
  const VARTYPE vt = TypeOf(psa);
  if (vt == VT_EMPTY) return DISP_E_BADVARTYPE;
  *pvt = vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<LONGLONG>(bound.lLbound) + bound.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept {
  if (!psa) return E_INVALIDARG;
  Locks(psa).fetch_add(1);
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept {
  if (!psa) return E_INVALIDARG;
  auto locks = Locks(psa);
  ULONG current = locks.load();
  do {
    if (current == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current - 1));
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept {
  if (!psa || !ppvData) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  std::size_t offset = 0;
  if (!OffsetOf(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
  SafeArrayLock(psa);
  const HRESULT hr =
      CopyElement(TypeOf(psa), psa->cbElements, static_cast<BYTE*>(psa->pvData) + offset, pv);
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept {
  if (!psa || !rgIndices) return E_INVALIDARG;
  std::size_t offset = 0;
  if (!OffsetOf(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
  const VARTYPE vt = TypeOf(psa);
  if (!pv && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH) return E_INVALIDARG;
  void* element = static_cast<BYTE*>(psa->pvData) + offset;
  HRESULT hr = S_OK;
  SafeArrayLock(psa);
  switch (vt) {
    case VT_BSTR: {
      BSTR copy = nullptr;
      hr = CopyElement(vt, psa->cbElements, &pv, &copy);
      if (SUCCEEDED(hr)) {
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = copy;
      }
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* fresh = static_cast<IUnknown*>(pv);
      if (fresh) fresh->AddRef();
      IUnknown* old = *static_cast<IUnknown**>(element);
      *static_cast<IUnknown**>(element) = fresh;
      if (old) old->Release();
      break;
    }
    case VT_VARIANT:
      hr = VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(pv));
      break;
    default:
      std::memcpy(element, pv, psa->cbElements);
  }
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  const VARTYPE vt = TypeOf(psa);
  if (ElementSize(vt) != psa->cbElements) return DISP_E_BADVARTYPE;
  SAFEARRAY* copy = AllocateDescriptor(vt, psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy->rgsabound, psa->rgsabound, sizeof(SAFEARRAYBOUND) * psa->cDims);
  if (!AllocateData(copy)) {
    FreeDescriptor(copy);
    return E_OUTOFMEMORY;
  }
  const ULONG count = ElementCount(psa);
  const auto* from = static_cast<const BYTE*>(psa->pvData);
  auto* to = static_cast<BYTE*>(copy->pvData);
  if (vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH && vt != VT_VARIANT) {
    // Plain values (bytes above all, as documents travel) copy in one block.
    if (count) std::memcpy(to, from, static_cast<std::size_t>(count) * psa->cbElements);
    *ppsaOut = copy;
    return S_OK;
  }
  for (ULONG i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * psa->cbElements;
    const HRESULT hr = CopyElement(vt, psa->cbElements, from + at, to + at);
    if (FAILED(hr)) {
      (void)SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) noexcept {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (Locks(psa).load() > 0 || (psa->fFeatures & FADF_FIXEDSIZE) || !OwnsMemory(psa))
    return DISP_E_ARRAYISLOCKED;
  const ULONG oldCount = ElementCount(psa);
  const SAFEARRAYBOUND oldBound = psa->rgsabound[0];
  psa->rgsabound[0] = *psaboundNew;
  ULONG newCount = 0;
  if (!CountElements(psa, &newCount)) {
    psa->rgsabound[0] = oldBound;
    return E_OUTOFMEMORY;
  }
  const std::size_t newBytes = static_cast<std::size_t>(newCount ? newCount : 1) * psa->cbElements;
  // The last dimension varies slowest, so cutting or growing it only touches the tail.
  void* data = nullptr;
  if (newCount < oldCount) {
    data = std::malloc(newBytes);
    if (!data) {
      psa->rgsabound[0] = oldBound;
      return E_OUTOFMEMORY;
    }
    ClearElements(psa, newCount, oldCount);
    std::memcpy(data, psa->pvData, static_cast<std::size_t>(newCount) * psa->cbElements);
    std::free(psa->pvData);
  } else {
    data = std::realloc(psa->pvData, newBytes);
    if (!data) {
      psa->rgsabound[0] = oldBound;
      return E_OUTOFMEMORY;
    }
    const std::size_t oldBytes = static_cast<std::size_t>(oldCount) * psa->cbElements;
    std::memset(static_cast<BYTE*>(data) + oldBytes, 0, newBytes - oldBytes);
  }
  psa->pvData = data;
  return S_OK;
}
