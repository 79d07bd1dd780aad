/*
 * Moves texts and 32-bit ids between VARIANTs and plain C++ values. The two readers leave their
 * argument unchanged, while AnswerText fills the caller's VARIANT, whose new BSTR the caller then
 * has to clear.
 */
#include "pdf/pdfsealer/variant_text.h"

#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace qem::pdfsealer {

std::string VariantText(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

DWORD AnswerText(const std::string& text, VARIANT* out) noexcept {
  (void)VariantClear(out);
  try {
    const std::u16string wide = platform::Utf8ToUtf16(text);
    BSTR bstr = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!bstr) return QEM_E_MEMORY;
    // Type and pointer are set only after the allocation succeeded, so a failure leaves no
    // half-filled value.
    out->vt = VT_BSTR;
    out->bstrVal = bstr;
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

bool NumberOf(const VARIANT& value, DWORD& number) noexcept {
  // Ids above 0x7FFFFFFF travel as negative VT_I4 values: 32-bit types are taken as they stand.
  if (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT) {
    // 0x80001030 arrives as VT_I4 -2147479504 and the cast restores it; lVal also reads the
    // unsigned types, since the union members share their storage.
    number = static_cast<DWORD>(value.lVal);
    return true;
  }
  platform::OwnedVariant copy;
  if (FAILED(VariantChangeType(copy.Ptr(), &value, 0, VT_I4))) return false;
  number = static_cast<DWORD>(copy.Ptr()->lVal);
  return true;
}

}  // namespace qem::pdfsealer
