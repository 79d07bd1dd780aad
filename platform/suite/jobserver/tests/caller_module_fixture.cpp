// Test fixture: a caller module whose exported GetData answers item 0x90030009 with the text
// the test gave it, as the connector answers its session nonce.
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

#define QEM_FIXTURE_API extern "C" __attribute__((visibility("default")))

namespace {
std::u16string g_challenge;
}  // namespace

QEM_FIXTURE_API void FixtureSetChallenge(const char16_t* text) { g_challenge = text; }

QEM_FIXTURE_API DWORD GetData(LONG, VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  LONG result = 0;
  if (vDataId.vt == VT_I4 && static_cast<DWORD>(vDataId.lVal) == 0x90030009u && pvValue) {
    VariantClear(pvValue);
    pvValue->vt = VT_BSTR;
    pvValue->bstrVal = SysAllocStringLen(g_challenge.data(), static_cast<UINT>(g_challenge.size()));
    result = 0x21000001;
  }
  if (plResult) *plResult = result;
  return static_cast<DWORD>(result);
}
