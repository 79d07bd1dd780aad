// The common module frame: conversions, answers, initialize and the module log.
#include "modules/support/frame/module_frame.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/base/bytes_variant.h"
#include "core/base/debug_log.h"
#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace qem::frame {

namespace {

bool Convert(const VARIANT& value, VARTYPE type, VARIANT& out) noexcept {
  VariantInit(&out);
  return VariantChangeType(&out, &value, 0, type) == S_OK;
}

// The BSTR as UTF-8 text (the "ANSI" code page of this platform).
bool BstrText(const VARIANT& value, CqemString& out) noexcept {
  if (!value.bstrVal) {
    out.Free();
    return true;
  }
  const std::string text = platform::Utf16ToUtf8(
      std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  return CqemSucceeded(out.SetBytes(text.data(), static_cast<DWORD>(text.size())));
}

}  // namespace

DWORD Store(LONG* plResult, DWORD status) noexcept {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

bool DataId(const VARIANT& key, DWORD& id) noexcept {
  VARIANT converted;
  if (!Convert(key, VT_I4, converted)) return false;
  id = static_cast<DWORD>(converted.lVal);
  return true;
}

bool Number(const VARIANT& value, DWORD& number) noexcept {
  VARIANT converted;
  if (!Convert(value, VT_UI4, converted)) return false;
  number = converted.ulVal;
  return true;
}

bool Bytes(const VARIANT& value, CqemString& out) noexcept {
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    CqemString bytes;
    if (CqemVariantToBytes(value, bytes) != QEM_S_OK) return false;
    out.MoveFrom(bytes);
    return true;
  }
  if (value.vt != VT_BSTR) return false;
  CqemString text, bytes;
  if (!BstrText(value, text)) return false;
  if (!text.IsEmpty() && !CqemSucceeded(bytes.Base64Decode(text))) return false;
  out.MoveFrom(bytes);
  return true;
}

bool Text(const VARIANT& value, CqemString& out) noexcept {
  if (value.vt != VT_BSTR) return false;
  CqemString text;
  if (!BstrText(value, text)) return false;
  out.MoveFrom(text);
  return true;
}

DWORD AnswerText(const char* text, VARIANT* out) noexcept {
  VariantClear(out);
  CqemTextToVariant(text, static_cast<DWORD>(std::string_view(text).size()), out);
  return QEM_S_OK;
}

DWORD AnswerBytes(const CqemString& bytes, VARIANT* out) noexcept {
  VariantClear(out);
  return CqemBytesToVariant(out, bytes);
}

DWORD AnswerI4(LONG value, VARIANT* out) noexcept {
  VariantClear(out);
  out->vt = VT_I4;
  out->lVal = value;
  return QEM_S_OK;
}

DWORD AnswerBool(bool value, VARIANT* out) noexcept {
  VariantClear(out);
  out->vt = VT_BOOL;
  out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return QEM_S_OK;
}

DWORD Initialize(tagSqemModuleInfo* pInfo, HMODULE module, CqemLanguageDlls& languages,
                 CqemOptionsClient& options) noexcept {
  if (!pInfo || pInfo->cbSize != sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  static_cast<void>(languages.LoadAll(module));
  CqemString language;
  if (CqemSucceeded(options.GetString(2, language)) && !language.IsEmpty())
    static_cast<void>(languages.SelectLanguage(language.GetText()));  // none matching: default
  return QEM_S_OK;
}

HMODULE ModuleOf(const void* address) noexcept {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCSTR>(address), &module);
  return module;
}

std::string ModuleFolder(const void* address) {
  CqemString folder;
  if (!CqemSucceeded(folder.SetModuleDirectory(ModuleOf(address)))) return {};
  std::string path(folder.GetText(), folder.GetLength());
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

void Log(const std::string& line) noexcept {
  try {
    CqemString formatted;
    static_cast<void>(CqemDebugLog(formatted, "module", 0, line.c_str()));
    const char* file = std::getenv("QEM_MODULE_LOG");
    if (!file || !*file) return;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (std::FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
  } catch (const std::exception&) {
    // Logging never stops a job; the line is lost.
  }
}

}  // namespace qem::frame
