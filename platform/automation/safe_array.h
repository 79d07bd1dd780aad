// SAFEARRAY: bounded, typed, lockable arrays of automation values.
//
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8,
// VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_VARIANT.
// Indices: rgIndices[0] is dimension 1 (the left-most), which varies fastest in memory; only the
// last dimension can be resized. VT_ARRAY | VT_UI1 is how the suite passes bytes.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

// A zero-filled array; rgsabound[0] is dimension 1. Null for cDims 0, an unsupported element
// type, sizes beyond 32 bits or no memory.
QEM_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims,
                                            SAFEARRAYBOUND* rgsabound) noexcept;
QEM_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound,
                                                  ULONG cElements) noexcept;

// Frees the elements (BSTRs, interface references, VARIANTs) and the array; null is S_OK.
// DISP_E_ARRAYISLOCKED while locked (nothing is freed then).
QEM_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept;

// 0 for null.
QEM_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept;
QEM_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept;
// E_INVALIDARG for null arguments, DISP_E_BADVARTYPE when the type is not known.
QEM_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept;

// nDim counts from 1 (left-most); DISP_E_BADINDEX outside 1..cDims, E_INVALIDARG for null.
// An empty dimension has UBound = LBound - 1.
QEM_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept;
QEM_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept;

// Lock count: while it is above 0 the data does not move and the array cannot be destroyed or
// resized. Unlocking an unlocked array gives E_UNEXPECTED.
QEM_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept;
QEM_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept;
// Locks the array and hands out its data.
QEM_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept;
QEM_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept;

// Copies one element out: a BSTR element is written to *(BSTR*)pv as a new string, an
// interface is AddRef'd, a VARIANT element is deep-copied into the VARIANT at pv (which is
// overwritten, not cleared first). DISP_E_BADINDEX for an index outside the bounds.
QEM_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept;

// Stores one element: pv is the BSTR itself for VT_BSTR, the interface pointer for
// VT_UNKNOWN/VT_DISPATCH, a VARIANT* for VT_VARIANT, else the address of the value. The old
// element is freed; the new one is copied (strings, variants) or AddRef'd (interfaces).
QEM_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept;

// A deep copy (*ppsaOut null for a null psa); nothing is left allocated on failure.
QEM_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept;

// New bounds for the last dimension: elements cut off are freed, new ones zero-filled.
// DISP_E_ARRAYISLOCKED while locked or for a fixed-size array.
QEM_PLATFORM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) noexcept;
