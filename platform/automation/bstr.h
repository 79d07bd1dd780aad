// BSTR allocation: length-prefixed UTF-16 strings, also used to carry bytes.
//
// Layout: a 4-byte byte length, the text, then a UTF-16 NUL that the length does not count.
// The text may hold embedded NULs. Every reader accepts a null BSTR as the empty string.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

// A copy of the NUL-terminated text; null for null text or when memory runs out.
QEM_PLATFORM_API BSTR SysAllocString(const OLECHAR* psz) noexcept;

// A string of cch characters copied from pch (zero-filled when pch is null); null when memory
// runs out or the length is beyond what a BSTR can hold.
QEM_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) noexcept;

// A string of len bytes copied from psz (zero-filled when psz is null), for binary data; its
// SysStringLen is len / 2. Null when memory runs out.
QEM_PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept;

// Replace *pbstr with a copy of psz (null psz gives an empty string); psz may point into the
// old string. FALSE (and *pbstr unchanged) when pbstr is null or memory runs out.
QEM_PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept;

// Resize *pbstr to cch characters copied from psz; with a null psz the old text is kept up to
// cch characters and the rest zero-filled. FALSE (and *pbstr unchanged) on failure.
QEM_PLATFORM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch) noexcept;

// Frees the string; null is accepted.
QEM_PLATFORM_API void SysFreeString(BSTR bstr) noexcept;

// Length in characters (byte length / 2, rounded down) and in bytes; 0 for null.
QEM_PLATFORM_API UINT SysStringLen(BSTR bstr) noexcept;
QEM_PLATFORM_API UINT SysStringByteLen(BSTR bstr) noexcept;
