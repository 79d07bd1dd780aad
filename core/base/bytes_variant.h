// Byte strings and texts as VARIANTs: bytes as VT_ARRAY | VT_UI1, ANSI texts as VT_BSTR.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"

// Initialises out (not cleared first) as VT_ARRAY | VT_UI1 holding a copy of the bytes (an
// empty array for an empty string). 0x21000001; 0xE100FFFA (out VT_EMPTY) when the array
// cannot be made; 0xE100FFF9 for a null out.
DWORD CqemBytesToVariant(VARIANT* out, const CqemString& bytes) noexcept;

// Copies the bytes of a one-dimensional VT_ARRAY | VT_UI1 value into out. 0x21000001;
// 0xE100FFFC (out unchanged) for any other type or a missing array; 0xE100FFFA when out cannot
// be sized.
DWORD CqemVariantToBytes(const VARIANT& value, CqemString& out) noexcept;

// Initialises out (not cleared first) as VT_BSTR holding length bytes of ANSI text widened; a
// null text gives a null BSTR, which every reader takes for the empty text. When the BSTR
// cannot be made, out carries VT_ERROR with E_OUTOFMEMORY, so the receiver sees why.
void CqemTextToVariant(const char* text, DWORD length, VARIANT* out) noexcept;
