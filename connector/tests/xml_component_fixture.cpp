// Test fixture: an XML component whose job 0x5003 answers, as item 0x80000500, the bytes of the
// document name and the selection it was given, joined by '|'.
#include <string>

#include "core/base/byte_string.h"
#include "core/base/bytes_variant.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/os/text.h"

namespace {

// Keeps the texts given to SetData in two module-wide strings and hands them back joined from
// GetData, so a caller sees which text reached the component. DoJob does no work. The strings
// outlive CloseJob, so a value stays until a later SetData replaces it. Document "a.xml" with
// selection "x" comes back as "a.xml|x".
constexpr DWORD kOk = 0x21000001;
std::string g_document, g_selection;

DWORD Store(LONG* plResult, DWORD value) {
  if (plResult) *plResult = static_cast<LONG>(value);
  return value;
}

std::string Text(const VARIANT& v) {
  // A value of another type becomes an empty text, not an error.
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
}

}  // namespace

#define FIXTURE_API extern "C" __attribute__((visibility("default")))

FIXTURE_API DWORD initialize(tagSqemModuleInfo*) { return kOk; }
FIXTURE_API DWORD finalize() { return kOk; }
FIXTURE_API DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  // The job number is handed out even when the job itself is refused below.
  if (plJob) *plJob = 9;
  return Store(plResult, vJob.lVal == 0x5003 ? kOk : 0xE100FFF0u);
}
FIXTURE_API DWORD SetData(LONG, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  if (static_cast<DWORD>(vKey.lVal) == 0x80001030u) g_document = Text(vValue);
  if (static_cast<DWORD>(vKey.lVal) == 0x80000520u) g_selection = Text(vValue);
  return Store(plResult, kOk);
}
FIXTURE_API DWORD DoJob(LONG, VARIANT, LONG, LONG* plResult) { return Store(plResult, kOk); }
FIXTURE_API DWORD GetData(LONG, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  if (static_cast<DWORD>(vKey.lVal) != 0x80000500u || !pvValue) return Store(plResult, 0xE100FFFCu);
  // Built from a C string, so a zero byte in either text would end the answer there.
  CqemString bytes((g_document + "|" + g_selection).c_str());
  return Store(plResult, CqemBytesToVariant(pvValue, bytes));
}
FIXTURE_API DWORD CloseJob(LONG, LONG, LONG* plResult) { return Store(plResult, kOk); }
