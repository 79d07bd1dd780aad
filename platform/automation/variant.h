// VARIANT lifetime and conversion: init, clear, deep copy, dereferencing copy, change of type.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

// Sets vt to VT_EMPTY; nothing is freed.
QEM_PLATFORM_API void VariantInit(VARIANTARG* pvarg) noexcept;

// Frees what the variant owns (BSTR, interface reference, SAFEARRAY) and leaves it VT_EMPTY.
// By-reference values are not freed. DISP_E_BADVARTYPE for a type a VARIANT cannot hold,
// DISP_E_ARRAYISLOCKED for a locked array (the variant is left unchanged then).
QEM_PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg) noexcept;

// Clears pvargDest, then copies: strings and arrays deeply, interfaces AddRef'd, by-reference
// values as the same reference. On failure pvargDest is VT_EMPTY.
QEM_PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept;

// As VariantCopy, but a by-reference source is copied as the value it refers to
// (VT_BYREF | VT_I4 gives VT_I4). Source and destination may be the same variant.
QEM_PLATFORM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept;

// Converts pvarSrc (dereferenced when by reference) to vt into pvargDest; the two may be the
// same variant. pvargDest is only changed on success. Conversions, in the invariant locale:
// - VT_EMPTY gives 0, "", FALSE or a null interface; VT_NULL converts only to VT_NULL and
//   VT_VARIANT (else DISP_E_TYPEMISMATCH); any value converts to VT_EMPTY and VT_NULL.
// - Numbers (I1..UI8, INT, UINT, R4, R8, CY, DATE, BOOL) convert among each other; fractions
//   round half to even; DISP_E_OVERFLOW outside the target range. VARIANT_TRUE gives -1 (all
//   bits set for unsigned targets); any non-zero number gives VARIANT_TRUE.
// - Strings parse as [spaces][sign]digits[.digits][(e|E)[sign]digits][spaces] with '.' as the
//   decimal point; "True"/"False" (any case) also convert to BOOL. Anything else is
//   DISP_E_TYPEMISMATCH. Numbers format as digits with '.', R8 with 15 and R4 with 7
//   significant digits ("1E+20" past them); BOOL formats as "-1"/"0", or "True"/"False" with
//   VARIANT_ALPHABOOL.
// - DATE text is "YYYY-MM-DD HH:MM:SS"; the date alone when the time is midnight, the time
//   alone on day 0 (1899-12-30;
//   0.0 is "00:00:00"). Parsing takes those forms and "HH:MM", with ' ' or 'T'.
// - VT_ERROR converts to and from VT_I4/VT_UI4/VT_INT/VT_UINT only.
// - VT_DISPATCH (and VT_UNKNOWN through IDispatch) to a value reads its DISPID_VALUE property,
//   unless VARIANT_NOVALUEPROP; VT_UNKNOWN <-> VT_DISPATCH go through QueryInterface.
// - VT_BSTR <-> VT_ARRAY | VT_UI1 copies the bytes of the string.
// DISP_E_BADVARTYPE for a target or source type that is not a value type.
QEM_PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                           USHORT wFlags, VARTYPE vt) noexcept;
// As VariantChangeType; the locale is ignored, text is always in the invariant form.
QEM_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                             LCID lcid, USHORT wFlags, VARTYPE vt) noexcept;
