// Numbers and texts out of the VARIANTs the kernel is given, and BSTRs made from kernel texts.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"

namespace qem::kernel {

// A data id: VT_I2 sign-extended, VT_I4; any other type gives 0.
DWORD DataIdOf(const VARIANT& v) noexcept;

// The value of a number: integer and boolean types (VT_I2 and VT_I1 sign-extended, 64-bit
// types cut to their low 32 bits), or a text or real that converts to a 32-bit integer.
// false for anything else: a text's or an object's address is never taken for a number.
bool NumberOf(const VARIANT& v, DWORD& out) noexcept;

// The BSTR's text in the ANSI code page (UTF-8); a null BSTR gives the empty text.
CqemString TextOf(BSTR text);

// A new BSTR holding the text; null when memory runs out.
BSTR NewBstr(const CqemString& text) noexcept;

}  // namespace qem::kernel
