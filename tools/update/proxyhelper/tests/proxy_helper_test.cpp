// qemProxyHelper: registration over the platform's stand-in, calls by DISPID and by name into the
// real library, the helper functions' edge cases at fixed moments, and scripts in qempacrun.
#include "tools/update/proxyhelper/proxy_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/update/proxyhelper/proxy_helper_ids.h"
#include "modules/support/download/download.h"
#include "core/ident/data_files.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dll_registration.h"
#include "platform/automation/guid.h"
#include "platform/automation/variant.h"
#include "platform/net/pac_functions.h"
#include "platform/net/proxy_helper.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "testing/files.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"
#include "testing/scope_exit.h"

namespace {

std::string LibraryPath() { return platform::InstallDir() + "qemProxyHelper.so"; }

std::string GuidText(const GUID& guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return platform::Utf16ToUtf8(text);
}

// A value under HKCR, or nullopt when the key or value is absent.
std::optional<std::string> ClassesValue(const std::string& key, const char* name = nullptr) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  char data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
}

bool ClassesKeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

VARIANT Text(const char* text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// What a call answers: its HRESULT and the result as text ("" when none was written).
struct Answer {
  HRESULT hr;
  std::string value;
};

std::string Show(const VARIANT& result) {
  if (result.vt == VT_EMPTY) return "";
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &result, 0, VT_BSTR))) return "?";
  std::string shown =
      platform::Utf16ToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)));
  VariantClear(&text);
  return shown;
}

// Invoke by DISPID with the arguments in the caller's order (rgvarg reversed); consumes args.
Answer CallById(IDispatch* helper, DISPID id, std::vector<VARIANT> args) {
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr =
      helper->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  for (auto& a : args) VariantClear(&a);
  Answer answer{hr, Show(result)};
  VariantClear(&result);
  return answer;
}

std::optional<DISPID> IdOf(IDispatch* helper, const char* name) {
  std::u16string wide = platform::Utf8ToUtf16(name);
  LPOLESTR names[1] = {wide.data()};
  DISPID id = 0;
  if (helper->GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK) return std::nullopt;
  return id;
}

Answer Call(IDispatch* helper, const char* name, std::vector<VARIANT> args) {
  const auto id = IdOf(helper, name);
  if (!id) {
    for (auto& a : args) VariantClear(&a);
    return {DISP_E_UNKNOWNNAME, ""};
  }
  return CallById(helper, *id, std::move(args));
}

class ProxyHelperTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    (void)platform::CallDllRegistration(LibraryPath(), true);
    (void)platform::UnregisterProxyHelperStandIn();
    CoUninitialize();
  }
};

TEST_F(ProxyHelperTest, RegistrationWritesAndRemovesItsEntriesOverTheStandIn) {
  ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
  ASSERT_EQ(platform::CallDllRegistration(LibraryPath(), false), S_OK);

  const std::string clsid = GuidText(CLSID_qemProxyHelper1);
  const std::string classKey = "CLSID\\" + clsid;
  const std::string libKey = "TypeLib\\" + GuidText(LIBID_QEMPROXYHELPERLib) + "\\1.0";
  struct Entry {
    std::string key;
    const char* name;
    std::string value;
  };
  const Entry entries[] = {
      {"QemProxyHelper.qemProxyHelper1.1", nullptr, "qemProxyHelper1 Class"},
      {"QemProxyHelper.qemProxyHelper1.1\\CLSID", nullptr, clsid},
      {"QemProxyHelper.qemProxyHelper1", nullptr, "qemProxyHelper1 Class"},
      {"QemProxyHelper.qemProxyHelper1\\CLSID", nullptr, clsid},
      {"QemProxyHelper.qemProxyHelper1\\CurVer", nullptr, "QemProxyHelper.qemProxyHelper1.1"},
      {classKey, nullptr, "qemProxyHelper1 Class"},
      {classKey + "\\ProgID", nullptr, "QemProxyHelper.qemProxyHelper1.1"},
      {classKey + "\\VersionIndependentProgID", nullptr, "QemProxyHelper.qemProxyHelper1"},
      {classKey + "\\InprocServer32", nullptr, LibraryPath()},
      {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {classKey + "\\TypeLib", nullptr, GuidText(LIBID_QEMPROXYHELPERLib)},
      {libKey, nullptr, "qemProxyHelper 1.0 Typbibliothek"},
      {libKey + "\\0\\win32", nullptr, LibraryPath()},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.key + (e.name ? std::string(" ") + e.name : std::string()));
    EXPECT_EQ(ClassesValue(e.key, e.name).value_or("(absent)"), e.value);
  }
  EXPECT_TRUE(ClassesKeyExists(classKey + "\\Programmable"));

  // Both ProgIDs now lead to this class, and the object comes from the library.
  for (std::string_view progId : {kQemProxyHelperProgId, kQemProxyHelperCurrentProgId}) {
    SCOPED_TRACE(std::string(progId));
    const std::u16string wide = platform::Utf8ToUtf16(progId);
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(wide.c_str(), &found), S_OK);
    EXPECT_TRUE(found == CLSID_qemProxyHelper1);
    platform::ComPtr<IqemProxyHelper1> helper;
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, IID_IqemProxyHelper1,
                               helper.PutVoid()),
              S_OK);
    LONG levels = -1;
    EXPECT_EQ(helper->dnsDomainLevels(nullptr, &levels), S_OK);
    EXPECT_EQ(levels, 0);
  }

  ASSERT_EQ(platform::CallDllRegistration(LibraryPath(), true), S_OK);
  for (const auto& e : entries) {
    SCOPED_TRACE(e.key);
    EXPECT_FALSE(ClassesKeyExists(e.key));
  }
  EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + GuidText(LIBID_QEMPROXYHELPERLib)));
  // Removing it twice is no failure.
  EXPECT_EQ(platform::CallDllRegistration(LibraryPath(), true), S_OK);
}

TEST_F(ProxyHelperTest, TwelveMethodsByDispidAndByName) {
  ASSERT_EQ(platform::CallDllRegistration(LibraryPath(), false), S_OK);
  const std::u16string progId = platform::Utf8ToUtf16(kQemProxyHelperProgId);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
  platform::ComPtr<IDispatch> helper;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, helper.PutVoid()),
            S_OK);

  const std::string mine = platform::pac::MyIpAddress();
  struct Case {
    DISPID id;
    const char* name;
    std::vector<VARIANT> (*args)();
    std::string expected;
  };
  const Case cases[] = {
      {1, "isInNet",
       [] {
         return std::vector{Text("10.1.2.3"), Text("10.0.0.0"), Text("255.0.0.0")};
       },
       "1"},
      {2, "weekdayRange",
       [] {
         return std::vector{Text("SUN"), Text("SAT")};
       },
       "1"},
      {3, "timeRange",
       [] {
         return std::vector{Number(0), Number(23)};
       },
       "1"},
      {4, "myIpAddress", [] { return std::vector<VARIANT>{}; }, ""},
      {5, "dateRange",
       [] {
         return std::vector{Text("JAN"), Text("DEC")};
       },
       "1"},
      {6, "dnsResolve", [] { return std::vector{Text("192.168.0.1")}; }, "192.168.0.1"},
      {7, "dnsDomainLevels", [] { return std::vector{Text("www.example.com")}; }, "2"},
      {8, "localHostOrDomainIs",
       [] {
         return std::vector{Text("www"), Text("www.example.com")};
       },
       "1"},
      {9, "isResolvable", [] { return std::vector{Text("localhost")}; }, "1"},
      {10, "isPlainHostName", [] { return std::vector{Text("www.example.com")}; }, "0"},
      {11, "dnsDomainIs",
       [] {
         return std::vector{Text("www.Example.COM"), Text(".example.com")};
       },
       "1"},
      {12, "shExpMatch",
       [] {
         return std::vector{Text("http://a/proxy.pac"), Text("*.pac")};
       },
       "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string upper = c.name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(IdOf(helper.Get(), upper.c_str()), std::optional<DISPID>(c.id));
    const Answer byId = CallById(helper.Get(), c.id, c.args());
    const Answer byName = Call(helper.Get(), c.name, c.args());
    EXPECT_EQ(byId.hr, S_OK);
    EXPECT_EQ(byName.hr, S_OK);
    if (c.id == kDispMyIpAddress)
      EXPECT_EQ(byId.value, mine);
    else
      EXPECT_EQ(byId.value, c.expected);
    EXPECT_EQ(byName.value, byId.value);
  }
  EXPECT_EQ(Call(helper.Get(), "FindProxyForURL", {}).hr, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(CallById(helper.Get(), 13, {}).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(CallById(helper.Get(), kDispDnsDomainIs, {Text("a"), Text("b"), Text("c")}).hr,
            DISP_E_BADPARAMCOUNT);
}

// Moments in UTC; the range calls name "GMT", so the machine's time zone plays no part.
constexpr std::time_t kSaturday = 1709985600;          // 2024-03-09 12:00:00
constexpr std::time_t kSunday = 1710072000;            // 2024-03-10
constexpr std::time_t kMonday = 1710158400;            // 2024-03-11
constexpr std::time_t kTuesday = 1710244800;           // 2024-03-12
constexpr std::time_t kFriday = 1709899200;            // 2024-03-08
constexpr std::time_t kMidDecember = 1734264000;       // 2024-12-15
constexpr std::time_t kMidJanuary = 1736942400;        // 2025-01-15
constexpr std::time_t kEndOfFebruary = 1740744000;     // 2025-02-28
constexpr std::time_t kFirstOfMarch = 1740830400;      // 2025-03-01
constexpr std::time_t kChristmasEveLate = 1293233400;  // 2010-12-24 23:30:00
constexpr std::time_t kSpanStart = 946684800;          // 2000-01-01 00:00:00
constexpr std::time_t kSpanEnd = 4133980799;           // 2100-12-31 23:59:59
constexpr std::time_t kAfterSpan = 4133980800;         // 2101-01-01 00:00:00
constexpr std::time_t kTenPm = 1709762400;             // 2024-03-06 22:00:00
constexpr std::time_t kBeforeSix = 1709704799;         // 05:59:59
constexpr std::time_t kSix = 1709704800;               // 06:00:00
constexpr std::time_t kBeforeTen = 1709762399;         // 21:59:59

TEST(ProxyHelperEdgeCases, AtFixedMoments) {
  struct Case {
    const char* name;
    std::time_t now;
    const char* method;
    std::vector<VARIANT> (*args)();
    std::string expected;
  };
  using V = std::vector<VARIANT>;
  const Case cases[] = {
      {"isInNet, literal host in 10/8", 0, "isInNet",
       [] {
         return V{Text("10.1.2.3"), Text("10.0.0.0"), Text("255.0.0.0")};
       },
       "1"},
      {"isInNet, literal host outside 10.0/16", 0, "isInNet",
       [] {
         return V{Text("10.1.2.3"), Text("10.0.0.0"), Text("255.255.0.0")};
       },
       "0"},
      {"isInNet, literal with a trailing dot", 0, "isInNet",
       [] {
         return V{Text("10.1.2."), Text("10.1.2.0"), Text("255.255.255.255")};
       },
       "1"},
      {"isInNet, unresolvable host", 0, "isInNet",
       [] {
         return V{Text("no-such-host.invalid"), Text("0.0.0.0"), Text("0.0.0.0")};
       },
       "0"},
      {"isInNet, a mask that is no address", 0, "isInNet",
       [] {
         return V{Text("10.1.2.3"), Text("10.1.0.0"), Text("not a mask")};
       },
       "0"},
      {"dnsResolve, a literal as it is", 0, "dnsResolve", [] { return V{Text("192.168.0.1")}; },
       "192.168.0.1"},
      {"dnsResolve, 256 is no literal and does not resolve", 0, "dnsResolve",
       [] { return V{Text("192.168.0.256")}; }, ""},
      {"dnsResolve, a name", 0, "dnsResolve", [] { return V{Text("localhost")}; }, "127.0.0.1"},
      {"dnsDomainLevels, two dots", 0, "dnsDomainLevels", [] { return V{Text("a.b.c")}; }, "2"},
      {"isPlainHostName, no dot", 0, "isPlainHostName", [] { return V{Text("intranet")}; }, "1"},
      {"isPlainHostName, empty", 0, "isPlainHostName", [] { return V{Text("")}; }, "1"},
      {"isResolvable, a literal", 0, "isResolvable", [] { return V{Text("10.9.8.7")}; }, "1"},
      {"isResolvable, no such name", 0, "isResolvable",
       [] { return V{Text("no-such-host.invalid")}; }, "0"},
      {"localHostOrDomainIs, unqualified first label", 0, "localHostOrDomainIs",
       [] {
         return V{Text("WWW"), Text("www.example.com")};
       },
       "1"},
      {"localHostOrDomainIs, qualified and different", 0, "localHostOrDomainIs",
       [] {
         return V{Text("www.other.com"), Text("www.example.com")};
       },
       "0"},
      {"localHostOrDomainIs, domain shorter", 0, "localHostOrDomainIs",
       [] {
         return V{Text("www.example.com"), Text("www")};
       },
       "0"},
      {"dnsDomainIs, no label boundary needed", 0, "dnsDomainIs",
       [] {
         return V{Text("myexample.com"), Text("example.com")};
       },
       "1"},
      {"dnsDomainIs, empty domain", 0, "dnsDomainIs",
       [] {
         return V{Text("a.b"), Text("")};
       },
       "1"},
      {"shExpMatch *.pac", 0, "shExpMatch",
       [] {
         return V{Text("x/proxy.pac"), Text("*.pac")};
       },
       "1"},
      {"shExpMatch *.PAC", 0, "shExpMatch",
       [] {
         return V{Text("x/proxy.pac"), Text("*.PAC")};
       },
       "0"},
      {"shExpMatch ? is one character", 0, "shExpMatch",
       [] {
         return V{Text("ab"), Text("a?b")};
       },
       "0"},
      {"shExpMatch ? matches one", 0, "shExpMatch",
       [] {
         return V{Text("axb"), Text("a?b")};
       },
       "1"},
      {"weekdayRange SAT-MON on Saturday", kSaturday, "weekdayRange",
       [] {
         return V{Text("SAT"), Text("MON"), Text("GMT")};
       },
       "1"},
      {"weekdayRange SAT-MON on Sunday", kSunday, "weekdayRange",
       [] {
         return V{Text("sat"), Text("mon"), Text("gmt")};
       },
       "1"},
      {"weekdayRange SAT-MON on Monday", kMonday, "weekdayRange",
       [] {
         return V{Text("SAT"), Text("MON"), Text("GMT")};
       },
       "1"},
      {"weekdayRange SAT-MON on Tuesday", kTuesday, "weekdayRange",
       [] {
         return V{Text("SAT"), Text("MON"), Text("GMT")};
       },
       "0"},
      {"weekdayRange SAT-MON on Friday", kFriday, "weekdayRange",
       [] {
         return V{Text("SAT"), Text("MON"), Text("GMT")};
       },
       "0"},
      {"weekdayRange, an unknown day is Sunday", kSunday, "weekdayRange",
       [] {
         return V{Text("XYZ"), Text("SUN"), Text("GMT")};
       },
       "1"},
      {"dateRange DEC-FEB in December", kMidDecember, "dateRange",
       [] {
         return V{Text("DEC"), Text("FEB"), Text("GMT")};
       },
       "1"},
      {"dateRange DEC-FEB in January", kMidJanuary, "dateRange",
       [] {
         return V{Text("DEC"), Text("FEB"), Text("GMT")};
       },
       "1"},
      {"dateRange DEC-FEB at February's end", kEndOfFebruary, "dateRange",
       [] {
         return V{Text("Dec"), Text("Feb"), Text("GMT")};
       },
       "1"},
      {"dateRange DEC-FEB in March", kFirstOfMarch, "dateRange",
       [] {
         return V{Text("DEC"), Text("FEB"), Text("GMT")};
       },
       "0"},
      {"dateRange 2000-2100 at its start", kSpanStart, "dateRange",
       [] {
         return V{Number(1),   Text("JAN"),  Number(2000), Number(31),
                  Text("DEC"), Number(2100), Text("GMT")};
       },
       "1"},
      {"dateRange 2000-2100 at its end", kSpanEnd, "dateRange",
       [] {
         return V{Number(1),   Text("JAN"),  Number(2000), Number(31),
                  Text("DEC"), Number(2100), Text("GMT")};
       },
       "1"},
      {"dateRange 2000-2100 after it", kAfterSpan, "dateRange",
       [] {
         return V{Number(1),   Text("JAN"),  Number(2000), Number(31),
                  Text("DEC"), Number(2100), Text("GMT")};
       },
       "0"},
      {"dateRange 24 DEC 2010 by the GMT date", kChristmasEveLate, "dateRange",
       [] {
         return V{Number(24), Text("DEC"), Number(2010), Text("GMT")};
       },
       "1"},
      {"dateRange years as texts", kMidJanuary, "dateRange",
       [] {
         return V{Text("2024"), Text("2025"), Text("GMT")};
       },
       "1"},
      {"dateRange, five values name no form", kMidJanuary, "dateRange",
       [] {
         return V{Number(1), Text("JAN"), Number(2025), Number(31), Text("DEC")};
       },
       "0"},
      {"timeRange 22-06 at 22:00:00", kTenPm, "timeRange",
       [] {
         return V{Number(22), Number(0), Number(0), Number(6), Number(0), Number(0), Text("GMT")};
       },
       "1"},
      {"timeRange 22-06 at 05:59:59", kBeforeSix, "timeRange",
       [] {
         return V{Number(22), Number(0), Number(0), Number(6), Number(0), Number(0), Text("GMT")};
       },
       "1"},
      {"timeRange 22-06 at 06:00:00", kSix, "timeRange",
       [] {
         return V{Number(22), Number(0), Number(0), Number(6), Number(0), Number(0), Text("GMT")};
       },
       "0"},
      {"timeRange 22-06 at 21:59:59", kBeforeTen, "timeRange",
       [] {
         return V{Number(22), Number(0), Number(0), Number(6), Number(0), Number(0), Text("GMT")};
       },
       "0"},
      {"timeRange hours 22-5 wrap", kBeforeSix, "timeRange",
       [] {
         return V{Number(22), Number(5), Text("GMT")};
       },
       "1"},
      {"timeRange hours 22-5 at six", kSix, "timeRange",
       [] {
         return V{Number(22), Number(5), Text("GMT")};
       },
       "0"},
      {"timeRange hour and minute to 05:59", kBeforeSix, "timeRange",
       [] {
         return V{Number(22), Number(0), Number(5), Number(59), Text("GMT")};
       },
       "1"},
      {"timeRange three values name no form", kSix, "timeRange",
       [] {
         return V{Number(1), Number(2), Number(3)};
       },
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::time_t now = c.now;
    const auto helper = CqemCreateProxyHelper([now] { return now; });
    const Answer answer = Call(helper.Get(), c.method, c.args());
    EXPECT_EQ(answer.hr, c.expected.empty() ? S_FALSE : S_OK);
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST(ProxyHelperEdgeCases, NothingIsWrittenWithoutAResult) {
  const auto helper = CqemCreateProxyHelper([] { return kSaturday; });
  BSTR a = SysAllocString(u"a.b");
  BSTR b = SysAllocString(u"b");
  VARIANT empty;
  VariantInit(&empty);
  VARIANT host = Text("localhost");
  struct Case {
    const char* name;
    HRESULT hr;
  };
  LONG flag = 7;
  BSTR text = nullptr;
  const Case nullResult[] = {
      {"isInNet", helper->isInNet(a, a, a, nullptr)},
      {"weekdayRange", helper->weekdayRange(a, a, a, nullptr)},
      {"timeRange", helper->timeRange(host, empty, empty, empty, empty, empty, empty, nullptr)},
      {"myIpAddress", helper->myIpAddress(nullptr)},
      {"dateRange", helper->dateRange(host, empty, empty, empty, empty, empty, empty, nullptr)},
      {"dnsResolve", helper->dnsResolve(host, nullptr)},
      {"dnsDomainLevels", helper->dnsDomainLevels(a, nullptr)},
      {"localHostOrDomainIs", helper->localHostOrDomainIs(a, b, nullptr)},
      {"isResolvable", helper->isResolvable(a, nullptr)},
      {"isPlainHostName", helper->isPlainHostName(a, nullptr)},
      {"dnsDomainIs", helper->dnsDomainIs(a, b, nullptr)},
      {"shExpMatch", helper->shExpMatch(a, b, nullptr)},
      // Required texts that are null, and an address that cannot be had.
      {"isInNet without a mask", helper->isInNet(a, a, nullptr, &flag)},
      {"isInNet without a host", helper->isInNet(nullptr, a, a, &flag)},
      {"weekdayRange without the second day", helper->weekdayRange(b, nullptr, nullptr, &flag)},
      {"dnsResolve of an unknown name",
       [&] {
         VARIANT unknown = Text("no-such-host.invalid");
         const HRESULT hr = helper->dnsResolve(unknown, &text);
         VariantClear(&unknown);
         return hr;
       }()},
      {"dnsResolve of null",
       [&] {
         VARIANT null;
         VariantInit(&null);
         null.vt = VT_NULL;
         return helper->dnsResolve(null, &text);
       }()},
  };
  for (const auto& c : nullResult) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hr, S_FALSE);
  }
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(text, nullptr);
  // Through Invoke: no place for the result.
  VARIANT args[1] = {Text("a.b")};
  DISPPARAMS params{args, nullptr, 1, 0};
  EXPECT_EQ(helper->Invoke(kDispDnsDomainLevels, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr),
            S_FALSE);
  VariantClear(&args[0]);
  VariantClear(&host);
  SysFreeString(a);
  SysFreeString(b);
}

constexpr const char* kInternetSettings =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The user's settings: no fixed proxy, the script at scriptUrl.
void SetSystemProxy(const std::string& scriptUrl) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD off = 0;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  RegSetValueExA(key, "AutoConfigURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(scriptUrl.c_str()),
                 static_cast<DWORD>(scriptUrl.size() + 1));
  RegCloseKey(key);
}

// Scripts evaluated in qempacrun reach the registered library.
class ProxyHelperScript : public ProxyHelperTest {
 protected:
  void SetUp() override {
    ProxyHelperTest::SetUp();
    ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
    ASSERT_EQ(platform::CallDllRegistration(LibraryPath(), false), S_OK);
  }
};

TEST_F(ProxyHelperScript, ScriptReturnsItsProxyThroughTheHelper) {
  const std::string port = "8080";
  const std::string script =
      "function FindProxyForURL(url, host) {\n"
      "  if (isPlainHostName(host) || !isInNet(dnsResolve(host), '127.0.0.0', '255.0.0.0'))\n"
      "    return 'DIRECT';\n"
      "  if (shExpMatch(url, 'http://*') && dnsDomainLevels(host) == 3 &&\n"
      "      weekdayRange('SUN', 'SAT') && dateRange(1, 31) && timeRange(0, 23))\n"
      "    return 'PROXY 127.0.0.1:" +
      port +
      "';\n"
      "  return 'PROXY 127.0.0.1:1';\n"
      "}\n";
  struct Case {
    const char* url;
    const char* host;
    std::string answer;
  };
  const Case cases[] = {
      {"http://127.0.0.1/x", "127.0.0.1", "PROXY 127.0.0.1:" + port},
      {"https://127.0.0.1/x", "127.0.0.1", "PROXY 127.0.0.1:1"},
      {"http://10.9.8.7/", "10.9.8.7", "DIRECT"},
      {"http://intranet/", "intranet", "DIRECT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string result, error;
    ASSERT_TRUE(platform::RunProxyScript(script, c.url, c.host, kQemProxyHelperProgId, 5000, result,
                                         &error))
        << error;
    EXPECT_EQ(result, c.answer);
  }
}

// The download class fetches the script (file:// and loopback HTTP), runs it through the helper
// and sends the transfer to the proxy the script names.
TEST_F(ProxyHelperScript, DownloadGoesThroughTheProxyTheScriptNames) {
  const qem::testing::TempFolder folder("proxy_helper_download");
  const std::string served = folder.File("served");
  const std::string library = folder.File("lib") + "/";
  std::filesystem::create_directories(served);
  std::filesystem::create_directories(library + "Data");
  qem::testing::WriteWholeFile(served + "/data.bin", std::string(5000, 'd'));
  CqemFixedDataFiles files(true, library.c_str());
  CqemSetDataFiles(&files);
  const qem::testing::ScopeExit restore([] {
    CqemSetDataFiles(nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, kInternetSettings);
  });
  qem::testing::HttpFileServer server(served);
  qem::testing::HttpProxyServer proxy;
  qem::testing::WriteWholeFile(
      served + "/proxy.pac",
      "function FindProxyForURL(url, host) {\n"
      "  return isInNet(host, '127.0.0.0', '255.0.0.0') && shExpMatch(url, '*/data.bin')\n"
      "      ? 'PROXY " +
          proxy.address() +
          "' : 'DIRECT';\n"
          "}\n");
  for (const std::string& script :
       {server.url() + "/proxy.pac", "file://" + served + "/proxy.pac"}) {
    SCOPED_TRACE(script);
    SetSystemProxy(script);
    const int before = proxy.request_count();
    CqemDownload download;
    CqemString target;
    EXPECT_EQ(download.DoDownload(kDownloadToMemory, (server.url() + "/data.bin").c_str(),
                                  CqemString(), target),
              QEM_S_OK);
    EXPECT_EQ(target.GetLength(), 5000);
    EXPECT_EQ(proxy.request_count(), before + 1);
  }
}

TEST_F(ProxyHelperScript, EndlessScriptGivesNoProxyWithinTheLimit) {
  std::string result = "stale", error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::RunProxyScript(
      "function FindProxyForURL(u, h) { while (isResolvable('127.0.0.1')) {} return 'PROXY a:1'; }",
      "http://a/", "a", kQemProxyHelperProgId, 500, result, &error));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(result, "");
  EXPECT_NE(error.find("time limit"), std::string::npos) << error;
}

}  // namespace
