// Texts across the module's interfaces: BSTRs in and out, as the module's ANSI (UTF-8) texts.
#pragma once

#include <string>

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

namespace qem::pdfsealer {

// The BSTR's text (a null BSTR or another type: empty).
std::string VariantText(const VARIANT& value);
// Clears *out and hands the text out as a BSTR: 0x21000001, 0xE100FFFA without memory.
DWORD AnswerText(const std::string& text, VARIANT* out) noexcept;
// The 32-bit number of a data id or job type; false when it does not convert.
bool NumberOf(const VARIANT& value, DWORD& number) noexcept;

}  // namespace qem::pdfsealer
