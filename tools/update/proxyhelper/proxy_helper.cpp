// qemProxyHelper1: the twelve methods over platform::pac, and IDispatch by DISPID and name.
#include "tools/update/proxyhelper/proxy_helper.h"

#include "platform/automation/bstr.h"
#include "platform/automation/guard.h"
#include "platform/automation/variant.h"
#include "platform/net/pac_functions.h"
#include "platform/os/text.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace pac = platform::pac;

constexpr std::size_t kRangeArguments = 7;  // six values and the time base
constexpr std::size_t kMaxValues = 6;

std::string Text(BSTR text) {
  if (!text) return {};
  return platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

HRESULT Flag(LONG* result, bool value) {
  *result = value ? 1 : 0;
  return S_OK;
}

HRESULT NewText(BSTR* result, const std::string& text) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  BSTR copy = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!copy) return E_OUTOFMEMORY;
  *result = copy;
  return S_OK;
}

bool IsEmpty(const VARIANT& value) { return value.vt == VT_EMPTY; }

// "GMT" in any case.
bool IsGmt(const VARIANT& value) {
  return value.vt == VT_BSTR && Upper(Text(value.bstrVal)) == "GMT";
}

// The argument as a 32-bit integer, by the automation conversion; nullopt when it fails.
std::optional<LONG> Integer(const VARIANT& value) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return std::nullopt;
  return converted.lVal;
}

// Leading integers (up to six), then "GMT" when the next argument is that marker.
std::vector<pac::Value> TimeValues(const std::array<const VARIANT*, kRangeArguments>& args) {
  std::vector<pac::Value> values;
  std::size_t i = 0;
  for (; i < args.size() && values.size() < kMaxValues; ++i) {
    if (IsEmpty(*args[i]) || IsGmt(*args[i])) break;
    const auto number = Integer(*args[i]);
    if (!number) break;
    values.emplace_back(static_cast<double>(*number));
  }
  if (i < args.size() && IsGmt(*args[i])) values.emplace_back(std::string("GMT"));
  return values;
}

// Texts folded to upper case (month names, "GMT"), anything else as its integer or as a value
// that does not convert; an empty argument ends the list.
std::vector<pac::Value> DateValues(const std::array<const VARIANT*, kRangeArguments>& args) {
  std::vector<pac::Value> values;
  for (const VARIANT* arg : args) {
    if (IsEmpty(*arg)) break;
    if (arg->vt == VT_BSTR) {
      values.emplace_back(Upper(Text(arg->bstrVal)));
      continue;
    }
    const auto number = Integer(*arg);
    values.emplace_back(number ? static_cast<double>(*number)
                               : std::numeric_limits<double>::quiet_NaN());
  }
  return values;
}

// How Invoke hands arguments to a member.
enum class Param { Text, Variant };

struct Member {
  DISPID id;
  const char* name;
  std::vector<Param> params;
  bool returnsText;
};

const std::vector<Member>& Members() {
  using P = Param;
  static const std::vector<Member> members = {
      {kDispIsInNet, "isInNet", {P::Text, P::Text, P::Text}, false},
      {kDispWeekdayRange, "weekdayRange", {P::Text, P::Text, P::Text}, false},
      {kDispTimeRange, "timeRange", std::vector<P>(kRangeArguments, P::Variant), false},
      {kDispMyIpAddress, "myIpAddress", {}, true},
      {kDispDateRange, "dateRange", std::vector<P>(kRangeArguments, P::Variant), false},
      {kDispDnsResolve, "dnsResolve", {P::Variant}, true},
      {kDispDnsDomainLevels, "dnsDomainLevels", {P::Text}, false},
      {kDispLocalHostOrDomainIs, "localHostOrDomainIs", {P::Text, P::Text}, false},
      {kDispIsResolvable, "isResolvable", {P::Text}, false},
      {kDispIsPlainHostName, "isPlainHostName", {P::Text}, false},
      {kDispDnsDomainIs, "dnsDomainIs", {P::Text, P::Text}, false},
      {kDispShExpMatch, "shExpMatch", {P::Text, P::Text}, false},
  };
  return members;
}

bool SameNameNoCase(const char* ours, const OLECHAR* theirs) {
  for (; *ours; ++ours, ++theirs) {
    const auto fold = [](char16_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (!*theirs || fold(static_cast<char16_t>(*ours)) != fold(*theirs)) return false;
  }
  return *theirs == 0;
}

// The converted arguments of one Invoke; they are freed with it.
struct Arguments {
  std::array<VARIANT, kRangeArguments> values;
  Arguments() {
    for (auto& v : values) VariantInit(&v);
  }
  ~Arguments() {
    for (auto& v : values) VariantClear(&v);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  BSTR Text(std::size_t i) const { return values[i].vt == VT_BSTR ? values[i].bstrVal : nullptr; }
  const VARIANT& Variant(std::size_t i) const { return values[i]; }
};

class ProxyHelper final : public IqemProxyHelper1 {
 public:
  explicit ProxyHelper(CqemProxyHelperClock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return std::time(nullptr); };
    ++CqemProxyHelperLiveCount();
  }
  ProxyHelper(const ProxyHelper&) = delete;
  ProxyHelper& operator=(const ProxyHelper&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IqemProxyHelper1)
      return E_NOINTERFACE;
    AddRef();
    *ppvObject = static_cast<IqemProxyHelper1*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                        DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    for (const Member& member : Members())
      if (rgszNames[0] && SameNameNoCase(member.name, rgszNames[0])) rgDispId[0] = member.id;
    // No member has named parameters.
    if (rgDispId[0] == DISPID_UNKNOWN || cNames > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) override {
    return platform::automation::Guard(
        [&] { return Dispatch(dispIdMember, riid, wFlags, pDispParams, pVarResult, puArgErr); });
  }

  HRESULT isInNet(BSTR host, BSTR addr, BSTR mask, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result || !host || !addr || !mask) return S_FALSE;
      return Flag(result, pac::IsInNet(Text(host), Text(addr), Text(mask)));
    });
  }
  HRESULT weekdayRange(BSTR wd1, BSTR wd2, BSTR gmt, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result || !wd1 || !wd2) return S_FALSE;
      std::vector<pac::Value> days = {Upper(Text(wd1)), Upper(Text(wd2))};
      if (Upper(Text(gmt)) == "GMT") days.emplace_back(std::string("GMT"));
      return Flag(result, pac::WeekdayRange(days, m_clock()));
    });
  }
  HRESULT timeRange(VARIANT hour1, VARIANT min1, VARIANT sec1, VARIANT hour2, VARIANT min2,
                    VARIANT sec2, VARIANT gmt, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      const auto values = TimeValues({&hour1, &min1, &sec1, &hour2, &min2, &sec2, &gmt});
      // A count of values that names no form is no error to the script: not in range.
      return Flag(result, pac::TimeRange(values, m_clock()).value_or(false));
    });
  }
  HRESULT myIpAddress(BSTR* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return NewText(result, pac::MyIpAddress());
    });
  }
  HRESULT dateRange(VARIANT day1, VARIANT month1, VARIANT year1, VARIANT day2, VARIANT month2,
                    VARIANT year2, VARIANT gmt, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      const auto values = DateValues({&day1, &month1, &year1, &day2, &month2, &year2, &gmt});
      return Flag(result, pac::DateRange(values, m_clock()));
    });
  }
  HRESULT dnsResolve(VARIANT host, BSTR* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &host, 0, VT_BSTR))) return S_FALSE;
      const std::string name = Text(text.bstrVal);
      VariantClear(&text);
      const auto address = pac::DnsResolve(name);
      if (!address) return S_FALSE;
      return NewText(result, *address);
    });
  }
  HRESULT dnsDomainLevels(BSTR host, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      *result = pac::DnsDomainLevels(Text(host));
      return S_OK;
    });
  }
  HRESULT localHostOrDomainIs(BSTR host, BSTR domain, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return Flag(result, pac::LocalHostOrDomainIs(Text(host), Text(domain)));
    });
  }
  HRESULT isResolvable(BSTR host, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return Flag(result, pac::IsResolvable(Text(host)));
    });
  }
  HRESULT isPlainHostName(BSTR host, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return Flag(result, pac::IsPlainHostName(Text(host)));
    });
  }
  HRESULT dnsDomainIs(BSTR host, BSTR domain, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return Flag(result, pac::DnsDomainIs(Text(host), Text(domain)));
    });
  }
  HRESULT shExpMatch(BSTR url, BSTR shexp, LONG* result) override {
    return platform::automation::Guard([&] {
      if (!result) return S_FALSE;
      return Flag(result, pac::ShExpMatch(Text(url), Text(shexp)));
    });
  }

 private:
  ~ProxyHelper() { --CqemProxyHelperLiveCount(); }

  HRESULT Dispatch(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* answer,
                   UINT* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const Member* member = nullptr;
    for (const Member& candidate : Members())
      if (candidate.id == id) member = &candidate;
    if (!member || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
      return DISP_E_MEMBERNOTFOUND;
    const UINT count = params ? params->cArgs : 0;
    if (params && params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    if (count > member->params.size()) return DISP_E_BADPARAMCOUNT;
    if (count > 0 && !params->rgvarg) return E_INVALIDARG;

    // Arguments a caller leaves out stay empty: a null text, an empty variant.
    Arguments args;
    for (UINT i = 0; i < count; ++i) {
      const UINT slot = count - 1 - i;  // rgvarg holds the last argument first
      const VARIANT& given = params->rgvarg[slot];
      const VARTYPE plain = static_cast<VARTYPE>(given.vt & ~VT_BYREF);
      if (plain == VT_EMPTY || (given.vt == VT_ERROR && given.scode == DISP_E_PARAMNOTFOUND))
        continue;
      HRESULT hr = member->params[i] == Param::Text
                       ? VariantChangeType(&args.values[i], &given, 0, VT_BSTR)
                       : VariantCopyInd(&args.values[i], &given);
      if (FAILED(hr)) {
        if (argError) *argError = slot;
        return hr;
      }
    }

    LONG number = 0;
    BSTR text = nullptr;
    LONG* numberOut = answer && !member->returnsText ? &number : nullptr;
    BSTR* textOut = answer && member->returnsText ? &text : nullptr;
    HRESULT hr = E_UNEXPECTED;
    switch (member->id) {
      case kDispIsInNet:
        hr = isInNet(args.Text(0), args.Text(1), args.Text(2), numberOut);
        break;
      case kDispWeekdayRange:
        hr = weekdayRange(args.Text(0), args.Text(1), args.Text(2), numberOut);
        break;
      case kDispTimeRange:
        hr = timeRange(args.Variant(0), args.Variant(1), args.Variant(2), args.Variant(3),
                       args.Variant(4), args.Variant(5), args.Variant(6), numberOut);
        break;
      case kDispMyIpAddress:
        hr = myIpAddress(textOut);
        break;
      case kDispDateRange:
        hr = dateRange(args.Variant(0), args.Variant(1), args.Variant(2), args.Variant(3),
                       args.Variant(4), args.Variant(5), args.Variant(6), numberOut);
        break;
      case kDispDnsResolve:
        hr = dnsResolve(args.Variant(0), textOut);
        break;
      case kDispDnsDomainLevels:
        hr = dnsDomainLevels(args.Text(0), numberOut);
        break;
      case kDispLocalHostOrDomainIs:
        hr = localHostOrDomainIs(args.Text(0), args.Text(1), numberOut);
        break;
      case kDispIsResolvable:
        hr = isResolvable(args.Text(0), numberOut);
        break;
      case kDispIsPlainHostName:
        hr = isPlainHostName(args.Text(0), numberOut);
        break;
      case kDispDnsDomainIs:
        hr = dnsDomainIs(args.Text(0), args.Text(1), numberOut);
        break;
      case kDispShExpMatch:
        hr = shExpMatch(args.Text(0), args.Text(1), numberOut);
        break;
    }
    if (hr != S_OK) return hr;  // S_FALSE: nothing was written
    if (answer) {
      VariantClear(answer);
      if (member->returnsText) {
        answer->vt = VT_BSTR;
        answer->bstrVal = text;
      } else {
        answer->vt = VT_I4;
        answer->lVal = number;
      }
    }
    return S_OK;
  }

  std::atomic<ULONG> m_refs{1};
  CqemProxyHelperClock m_clock;
};

}  // namespace

platform::ComPtr<IqemProxyHelper1> CqemCreateProxyHelper(CqemProxyHelperClock clock) {
  return platform::ComPtr<IqemProxyHelper1>::Adopt(new ProxyHelper(std::move(clock)));
}

std::atomic<long>& CqemProxyHelperLiveCount() {
  static std::atomic<long> count{0};
  return count;
}
