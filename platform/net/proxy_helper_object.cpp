// The stand-in proxy auto-configuration helper: twelve automation methods and their registration.
#include "platform/net/proxy_helper.h"

#include "platform/net/pac_functions.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guard.h"
#include "platform/automation/guid.h"
#include "platform/automation/variant.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

#include <ctime>
#include <functional>

namespace platform {
namespace {

using pac::Value;

// Exposes the pac functions as automation methods and writes the registry entries that lead a
// ProgID to them. On a call, the handler bound in the constructor reads its arguments through Text
// or Values, runs the matching pac function and stores the answer through Boolean or String or
// straight into the result variant. The handlers keep no data between calls; the range functions
// get the current time afresh each time. Registration works apart from the object and shares just
// the class id and the ProgIDs with it.
std::string Text(DispArgs& args, UINT index) { return Utf16ToUtf8(args.String(index)); }

// Every argument as the script gave it: texts stay texts, anything else is a number.
std::vector<Value> Values(DispArgs& args) {
  std::vector<Value> values;
  for (UINT i = 0; i < args.Count(); ++i) {
    // A missing argument is left out, not replaced, so later ones move up: "MON", missing, "GMT"
    // becomes two values.
    if (args.IsMissing(i)) continue;
    VARIANT& raw = args.Raw(i);
    // Dropping the by-reference bit lets a text passed by reference count as text: VT_BSTR |
    // VT_BYREF is 0x4008, and 0x4008 without 0x4000 is 8, VT_BSTR.
    const VARTYPE vt = static_cast<VARTYPE>(raw.vt & ~VT_BYREF);
    if (vt == VT_BSTR)
      values.emplace_back(Text(args, i));
    else
      values.emplace_back(args.Double(i));
  }
  return values;
}

// Overwrites the result without clearing it, so the variant must not own anything yet. The same
// holds for String.
HRESULT Boolean(VARIANT* result, bool value) {
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The caller owns the new BSTR. The result is touched only after the allocation succeeded, so on
// E_OUTOFMEMORY it never names a text that is not there.
HRESULT String(VARIANT* result, const std::string& value) {
  const std::u16string wide = Utf8ToUtf16(value);
  BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!text) return E_OUTOFMEMORY;
  result->vt = VT_BSTR;
  result->bstrVal = text;
  return S_OK;
}

class ProxyHelperStandIn final : public DispatchObject {
 public:
  // The number after each name is its DISPID. Callers may keep these, so a new method needs a new
  // number. The range functions give no argument counts, as they accept lists of varying length.
  ProxyHelperStandIn() : DispatchObject("QemProxyHelper.qemProxyHelper1") {
    using H = Handler;
    // Makes a handler from a function of two texts. f is captured by copy because the handler is
    // used long after this constructor has returned.
    auto two = [](auto f) -> H {
      return [f](DispArgs& a, VARIANT* r) { return Boolean(r, f(Text(a, 0), Text(a, 1))); };
    };
    AddMethod(
        "isInNet", 1,
        [](DispArgs& a, VARIANT* r) {
          return Boolean(r, pac::IsInNet(Text(a, 0), Text(a, 1), Text(a, 2)));
        },
        3, 3);
    AddMethod("weekdayRange", 2, [](DispArgs& a, VARIANT* r) {
      return Boolean(r, pac::WeekdayRange(Values(a), std::time(nullptr)));
    });
    AddMethod("timeRange", 3, [](DispArgs& a, VARIANT* r) {
      const auto answer = pac::TimeRange(Values(a), std::time(nullptr));
      // Three values, as in timeRange(8, 30, 17), give nullopt. Throwing keeps a wrong count apart
      // from a plain false.
      if (!answer) throw DispatchError(DISP_E_BADPARAMCOUNT, "timeRange: bad number of arguments");
      return Boolean(r, *answer);
    });
    AddMethod(
        "myIpAddress", 4, [](DispArgs&, VARIANT* r) { return String(r, pac::MyIpAddress()); }, 0,
        0);
    AddMethod("dateRange", 5, [](DispArgs& a, VARIANT* r) {
      return Boolean(r, pac::DateRange(Values(a), std::time(nullptr)));
    });
    AddMethod(
        "dnsResolve", 6,
        [](DispArgs& a, VARIANT* r) {
          const auto address = pac::DnsResolve(Text(a, 0));
          // An unresolved name is answered with VT_NULL, not an empty text; qempacrun hands it to
          // the script as null.
          if (!address) {
            r->vt = VT_NULL;
            return S_OK;
          }
          return String(r, *address);
        },
        1, 1);
    AddMethod(
        "dnsDomainLevels", 7,
        [](DispArgs& a, VARIANT* r) {
          r->vt = VT_I4;
          r->lVal = pac::DnsDomainLevels(Text(a, 0));
          return S_OK;
        },
        1, 1);
    AddMethod("localHostOrDomainIs", 8, two([](const std::string& h, const std::string& d) {
                return pac::LocalHostOrDomainIs(h, d);
              }),
              2, 2);
    AddMethod(
        "isResolvable", 9,
        [](DispArgs& a, VARIANT* r) { return Boolean(r, pac::IsResolvable(Text(a, 0))); }, 1, 1);
    AddMethod(
        "isPlainHostName", 10,
        [](DispArgs& a, VARIANT* r) { return Boolean(r, pac::IsPlainHostName(Text(a, 0))); }, 1, 1);
    AddMethod("dnsDomainIs", 11, two([](const std::string& h, const std::string& d) {
                return pac::DnsDomainIs(h, d);
              }),
              2, 2);
    AddMethod("shExpMatch", 12,
              two([](const std::string& s, const std::string& e) { return pac::ShExpMatch(s, e); }),
              2, 2);
  }
};

std::string GuidText(const CLSID& clsid) {
  // The text form has 38 characters: 32 hex digits, four hyphens and two braces. With the
  // terminator that makes 39, which fits.
  OLECHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return Utf16ToUtf8(text);
}

LONG WriteDefault(const std::string& key, const std::string& value) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // A null value name addresses the key's default value. The size includes the terminator, so
  // "abc" is stored as 4 bytes.
  rc = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return rc;
}

}  // namespace

ComPtr<IDispatch> CreateProxyHelperStandIn() { return MakeComObject<ProxyHelperStandIn>(); }

HRESULT RegisterProxyHelperStandIn() noexcept {
  return automation::Guard([&]() -> HRESULT {
    const std::string versioned(kProxyHelperProgId);
    const std::string current(kProxyHelperCurrentProgId);
    HRESULT hr = RegisterInprocServer(kProxyHelperStandInClsid, versioned,
                                      InstallDir() + "qem_pac_helper.so",
                                      "Proxy auto-configuration helper (stand-in)");
    if (FAILED(hr)) return hr;
    // The version-independent ProgID leads to the versioned one.
    for (const auto& [key, value] :
         {std::pair{current, std::string("Proxy auto-configuration helper")},
          std::pair{current + "\\CLSID", GuidText(kProxyHelperStandInClsid)},
          std::pair{current + "\\CurVer", versioned}}) {
      // Stops at the first failure and keeps what was written before it. Error 5 (access denied)
      // comes back as 0x80070005.
      const LONG rc = WriteDefault(key, value);
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }
    return S_OK;
  });
}

// The versioned ProgID goes first; if that fails, the version-independent one is not touched.
HRESULT UnregisterProxyHelperStandIn() noexcept {
  const HRESULT hr = UnregisterServer(kProxyHelperStandInClsid, kProxyHelperProgId);
  if (FAILED(hr)) return hr;
  return UnregisterServer(kProxyHelperStandInClsid, kProxyHelperCurrentProgId);
}

}  // namespace platform
