// VARIANT texts: BSTRs convert through UTF-16, the ANSI code page being UTF-8 here.
#include "connector/connection/variant_text.h"

#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

// Converts between VARIANT texts and byte strings. Reading takes the length from the BSTR, so a
// zero character does not end the text, and a failed copy gives an empty string. Writing clears
// the target first, so it must be an initialised VARIANT.
CqemString CqemVariantText(const VARIANT& value) {
  CqemString out;
  if (value.vt != VT_BSTR || !value.bstrVal) return out;
  const std::string text = platform::Utf16ToUtf8(
      std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) out.SetText(nullptr);
  return out;
}

void CqemSetVariantText(VARIANT* out, const CqemString& text) noexcept {
  if (!out) return;
  VariantClear(out);
  CqemTextToVariant(text.GetText(), text.GetLength(), out);
}

DWORD CqemSetVariantBase64(VARIANT* out, const CqemString& bytes) noexcept {
  CqemString text;
  // Base64Encode reports success as 1. On failure the function leaves before out is touched.
  if (text.Base64Encode(bytes) != 1) return QEM_E_MEMORY;
  CqemSetVariantText(out, text);
  return QEM_S_OK;
}
