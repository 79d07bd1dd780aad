// ProgID <-> CLSID through HKEY_CLASSES_ROOT.
#include <cstring>

#include "platform/automation/class_registry.h"
#include "platform/automation/guid.h"
#include "platform/automation/internal/class_store.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/key_names.h"
#include "platform/automation/internal/text_helpers.h"
#include "platform/os/text.h"
#include "platform/automation/task_memory.h"

namespace {

using namespace platform::automation;

// A version-independent ProgID points at its current version; a few hops at most, so a loop
// of CurVer values ends.
constexpr int kMaxCurVerHops = 4;

// Looks for a CLSID value under the name and, where there is none, follows CurVer to the next
// name. Hops 0 to 4 examine up to five names, so two ProgIDs whose CurVer values point at each
// other end in CO_E_CLASSSTRING. A CLSID found on the way wins over a CurVer beside it.
HRESULT ClassOfProgId(const std::string& progId, CLSID* clsid) {
  std::string name = progId;
  for (int hop = 0; hop <= kMaxCurVerHops; ++hop) {
    // Checked on every hop, since a CurVer value read from the registry becomes part of the next
    // key path.
    if (!IsValidProgId(name)) return CO_E_CLASSSTRING;
    if (const auto text = ReadClassValue(name + "\\CLSID")) {
      const std::u16string wide = platform::Utf8ToUtf16(*text);
      if (wide.empty() || wide[0] != u'{') return CO_E_CLASSSTRING;
      return CLSIDFromString(wide.c_str(), clsid);
    }
    const auto current = ReadClassValue(name + "\\CurVer");
    if (!current) break;
    name = *current;
  }
  return CO_E_CLASSSTRING;
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) noexcept {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  return Guard([&] {
    CLSID clsid;
    const HRESULT hr = ClassOfProgId(platform::Utf16ToUtf8(lpszProgID), &clsid);
    // The caller's CLSID is written on success only; after a failure it keeps its old content.
    if (SUCCEEDED(hr)) *lpclsid = clsid;
    return hr;
  });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) noexcept {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  return Guard([&] {
    const auto progId = ReadClassValue(ClassKey(clsid) + "\\ProgID");
    if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
    const std::u16string wide = platform::Utf8ToUtf16(*progId);
    // The caller owns this block and frees it with CoTaskMemFree. The extra character is the
    // terminator: a ProgID of 7 characters takes 8, which is 16 bytes.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = out;
    return S_OK;
  });
}
