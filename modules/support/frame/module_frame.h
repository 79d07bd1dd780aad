// The common frame of the validation and time-stamp modules: entry checks, value conversions of
// SetData and GetData, initialize with its 20-byte record, the export guard and the module log.
//
// Every export of such a module is one call into these helpers plus its own job table, so the
// modules differ only in their jobs, items, job records and log prefix.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemLanguageDlls;
class CqemOptionsClient;

namespace qem::frame {

// The status, also stored in *plResult when that is given.
DWORD Store(LONG* plResult, DWORD status) noexcept;

// The data id converted to VT_I4; false when it does not convert.
bool DataId(const VARIANT& key, DWORD& id) noexcept;
// A number value converted to VT_UI4; false when it does not convert.
bool Number(const VARIANT& value, DWORD& number) noexcept;
// A byte value: VT_ARRAY | VT_UI1 (the first dimension), or a BSTR of Base64 text (CR and LF
// skipped). false for any other type; out is then unchanged.
bool Bytes(const VARIANT& value, CqemString& out) noexcept;
// A text value: VT_BSTR only, as ANSI (UTF-8) text; a null BSTR gives the empty text. false for
// any other type; out is then unchanged.
bool Text(const VARIANT& value, CqemString& out) noexcept;

// Answers for GetData; out is cleared first. The text as a BSTR: 0x21000001, or a VT_ERROR
// value E_OUTOFMEMORY with 0x21000001 when the BSTR cannot be made.
DWORD AnswerText(const char* text, VARIANT* out) noexcept;
// The bytes as VT_ARRAY | VT_UI1: 0x21000001, or 0xE100FFFA.
DWORD AnswerBytes(const CqemString& bytes, VARIANT* out) noexcept;
DWORD AnswerI4(LONG value, VARIANT* out) noexcept;
DWORD AnswerBool(bool value, VARIANT* out) noexcept;

// initialize: the record must be exactly 20 bytes (else 0xE100FFFC, the record untouched); then
// the language modules beside module are bound and the one of option 2 made current (an empty
// or unreadable option keeps the default). 0x21000001 otherwise.
DWORD Initialize(tagSqemModuleInfo* pInfo, HMODULE module, CqemLanguageDlls& languages,
                 CqemOptionsClient& options) noexcept;

// The library that holds address (a function of the module).
HMODULE ModuleOf(const void* address) noexcept;
// The folder of that library's file, ending in '/'; empty when it cannot be found.
std::string ModuleFolder(const void* address);

// One line of the module log: appended to the file QEM_MODULE_LOG names (when set) and handed to
// the debug log. Never given a secret.
void Log(const std::string& line) noexcept;

// An export body under the guard: an exception of any kind logs "<prefix>::<name>.
// ExceptionCaught" once and answers 0xE100FFFF; plResult is not written on that path.
template <class F>
DWORD RunExport(const char* prefix, const char* name, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    Log(std::string(prefix) + "::" + name + ". ExceptionCaught");
    return 0xE100FFFFu;
  }
}

}  // namespace qem::frame
