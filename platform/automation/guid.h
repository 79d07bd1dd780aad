// GUID text forms ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") and new random GUIDs.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

// Writes the braced form and its NUL (39 characters); returns 39, or 0 when cchMax is smaller.
QEM_PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) noexcept;

// The braced form in memory from CoTaskMemAlloc. E_OUTOFMEMORY, E_INVALIDARG for null.
QEM_PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept;
QEM_PLATFORM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) noexcept;

// Reads the braced form (hex digits in either case); a null string gives CLSID_NULL. Text
// without braces is taken as a ProgID (CLSIDFromProgID). CO_E_CLASSSTRING when it is neither.
QEM_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) noexcept;

// Braced form only; null gives IID_NULL. E_INVALIDARG for anything else.
QEM_PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) noexcept;

// A random (version 4) GUID from the kernel's random source.
QEM_PLATFORM_API HRESULT CoCreateGuid(GUID* pguid) noexcept;
