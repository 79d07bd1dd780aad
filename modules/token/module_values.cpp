// The token modules' value conventions.
#include "modules/token/module_values.h"

#include "core/base/byte_string.h"
#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace qem::token {

DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

bool DataId(const VARIANT& key, DWORD& id) {
  if (key.vt == VT_I4) {
    id = static_cast<DWORD>(key.lVal);
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &key, 0, VT_UI4) != S_OK) return false;
  id = converted.ulVal;
  return true;
}

std::string Bytes(const VARIANT& value) {
  CqemString bytes;
  if (CqemVariantToBytes(value, bytes) != QEM_S_OK || bytes.IsEmpty()) return {};
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

DWORD PutBytes(VARIANT* out, const std::string& bytes) {
  CqemString value;
  if (!bytes.empty())
    static_cast<void>(value.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  return CqemBytesToVariant(out, value);
}

DWORD PutText(VARIANT* out, const std::string& text, DWORD ok) {
  if (!out || VariantClear(out) != S_OK) return 0;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                   static_cast<UINT>(wide.size()));
  return ok;
}

DWORD PutNumber(VARIANT* out, LONG number) {
  if (!out || VariantClear(out) != S_OK) return 0;
  out->vt = VT_I4;
  out->lVal = number;
  return QEM_S_OK;
}

std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value.bstrVal),
                                                   SysStringLen(value.bstrVal)));
}

std::string ModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
    return {};
  char path[1024];
  const DWORD n = GetModuleFileNameA(self, path, sizeof path);
  std::string folder(path, n < sizeof path ? n : 0);
  const std::size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace qem::token
