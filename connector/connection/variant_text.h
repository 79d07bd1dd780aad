// VARIANT texts as the connector keeps them: BSTRs in the ANSI code page, binary as base64.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"

// The VT_BSTR's text in ANSI (a null BSTR or another type: empty). The caller's BSTR is kept.
CqemString CqemVariantText(const VARIANT& value);
// out (cleared first) := VT_BSTR of the text; VT_ERROR with E_OUTOFMEMORY when it cannot be made.
void CqemSetVariantText(VARIANT* out, const CqemString& text) noexcept;
// out := VT_BSTR of the bytes as base64 without line breaks.
DWORD CqemSetVariantBase64(VARIANT* out, const CqemString& bytes) noexcept;
