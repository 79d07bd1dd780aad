// Proxy auto-configuration: the twelve helper functions, the stand-in object, scripts run in qempacrun.
#include "platform/net/proxy_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/variant.h"
#include "platform/net/pac_functions.h"
#include "platform/os/text.h"
#include "testing/scope_exit.h"

namespace {

namespace pac = platform::pac;
using pac::Value;

// 2024-03-06 (a Wednesday) 14:30:15 UTC.
constexpr std::time_t kWednesday = 1709735415;

TEST(PacFunctions, NamesAndExpressions) {
  EXPECT_TRUE(pac::IsPlainHostName("www"));
  EXPECT_FALSE(pac::IsPlainHostName("www.example.com"));
  EXPECT_FALSE(pac::IsPlainHostName("::1"));
  EXPECT_TRUE(pac::DnsDomainIs("www.example.com", ".example.com"));
  EXPECT_FALSE(pac::DnsDomainIs("www", ".example.com"));
  EXPECT_TRUE(pac::LocalHostOrDomainIs("www.example.com", "www.example.com"));
  EXPECT_TRUE(pac::LocalHostOrDomainIs("www", "www.example.com"));
  EXPECT_FALSE(pac::LocalHostOrDomainIs("www.other.com", "www.example.com"));
  EXPECT_FALSE(pac::LocalHostOrDomainIs("ww", "www.example.com"));
  EXPECT_EQ(pac::DnsDomainLevels("www.example.com"), 2);
  EXPECT_EQ(pac::DnsDomainLevels("www"), 0);

  struct Case {
    const char* text;
    const char* expression;
    bool match;
  };
  const Case cases[] = {
      {"http://home.example.com/people/ari/index.html", "*/ari/*", true},
      {"http://home.example.com/people/montulli/index.html", "*/ari/*", false},
      {"a.b", "a?b", true},
      {"ab", "a?b", false},
      {"anything", "*", true},
      {"", "*", true},
      {"x.example.com", "*.EXAMPLE.com", false},  // case matters, as in browsers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.expression);
    EXPECT_EQ(pac::ShExpMatch(c.text, c.expression), c.match);
  }
}

TEST(PacFunctions, AddressesAndNetworks) {
  EXPECT_EQ(pac::DnsResolve("127.0.0.1").value_or(""), "127.0.0.1");
  EXPECT_EQ(pac::DnsResolve("localhost").value_or(""), "127.0.0.1");
  EXPECT_FALSE(pac::DnsResolve("no-such-host.invalid").has_value());
  EXPECT_TRUE(pac::IsResolvable("localhost"));
  EXPECT_FALSE(pac::IsResolvable(""));
  EXPECT_TRUE(pac::IsInNet("127.0.0.1", "127.0.0.0", "255.0.0.0"));
  EXPECT_TRUE(pac::IsInNet("localhost", "127.0.0.0", "255.0.0.0"));
  EXPECT_FALSE(pac::IsInNet("10.1.2.3", "10.2.0.0", "255.255.0.0"));
  EXPECT_FALSE(pac::IsInNet("10.1.2.3", "10.1.0.0", "not a mask"));
  const std::string mine = pac::MyIpAddress();
  EXPECT_EQ(pac::DnsResolve(mine).value_or(""), mine) << "a dotted IPv4 address";
}

TEST(PacFunctions, RangesJudgeTheMoment) {
  struct Case {
    const char* name;
    std::vector<Value> args;
    bool inRange;
  };
  const Case weekdays[] = {
      {"the day", {"WED", "GMT"}, true},
      {"another day", {"THU", "GMT"}, false},
      {"a span", {"MON", "FRI", "GMT"}, true},
      {"a span across the week's end", {"FRI", "TUE", "GMT"}, false},
      {"all week from Sunday", {"SUN", "SAT", "GMT"}, true},
      {"an unknown day", {"Wed", "GMT"}, false},
  };
  for (const auto& c : weekdays) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pac::WeekdayRange(c.args, kWednesday), c.inRange);
  }
  const Case dates[] = {
      {"the year", {2024.0, "GMT"}, true},
      {"another year", {2025.0, "GMT"}, false},
      {"the month", {"MAR", "GMT"}, true},
      {"the day of the month", {6.0, "GMT"}, true},
      {"a day span in this month", {1.0, 5.0, "GMT"}, false},
      {"months", {"FEB", "APR", "GMT"}, true},
      {"months across the year's end", {"NOV", "FEB", "GMT"}, false},
      {"days and months", {1.0, "MAR", 6.0, "MAR", "GMT"}, true},
      {"full dates", {1.0, "JAN", 2024.0, 5.0, "MAR", 2024.0, "GMT"}, false},
      {"years as text", {"2023", "2025", "GMT"}, true},
      {"an unknown month", {"Mar", "GMT"}, false},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pac::DateRange(c.args, kWednesday), c.inRange);
  }
  const Case times[] = {
      {"the hour", {14.0, "GMT"}, true},
      {"hours", {9.0, 17.0, "GMT"}, true},
      {"hours before", {9.0, 14.0 - 1, "GMT"}, false},
      {"minutes", {14.0, 30.0, 14.0, 30.0, "GMT"}, true},
      {"seconds", {14.0, 30.0, 16.0, 14.0, 31.0, 0.0, "GMT"}, false},
      {"across midnight", {22.0, 0.0, 6.0, 0.0, "GMT"}, false},
  };
  for (const auto& c : times) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pac::TimeRange(c.args, kWednesday), std::optional<bool>(c.inRange));
  }
  EXPECT_EQ(pac::TimeRange({1.0, 2.0, 3.0}, kWednesday), std::nullopt);
}

// A method of the stand-in, called by name as a script engine calls it.
VARIANT Call(IDispatch* helper, const char* name, std::vector<VARIANTARG> args) {
  std::u16string wide = platform::Utf8ToUtf16(name);
  LPOLESTR names[1] = {wide.data()};
  DISPID id = 0;
  EXPECT_EQ(helper->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(helper->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            S_OK)
      << name;
  for (auto& a : args) VariantClear(&a);
  return result;
}

VARIANTARG Text(const char* text) {
  VARIANTARG v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

TEST(ProxyHelperStandIn, ServesTheTwelveMethodsThroughTheRegistry) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  bool registered = false;
  // The registration goes and the apartment ends also when an assertion ends the test.
  const qem::testing::ScopeExit cleanUp([&] {
    if (registered) (void)platform::UnregisterProxyHelperStandIn();
    CoUninitialize();
  });
  ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
  registered = true;
  CLSID clsid{};
  const std::u16string progId = platform::Utf8ToUtf16(platform::kProxyHelperCurrentProgId);
  ASSERT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);  // through CurVer
  EXPECT_TRUE(clsid == platform::kProxyHelperStandInClsid);
  platform::ComPtr<IDispatch> helper;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, helper.PutVoid()),
            S_OK);

  VARIANT answer =
      Call(helper.Get(), "dnsDomainIs", {Text("www.example.com"), Text(".example.com")});
  EXPECT_EQ(answer.vt, VT_BOOL);
  EXPECT_EQ(answer.boolVal, VARIANT_TRUE);
  answer = Call(helper.Get(), "DNSDOMAINLEVELS", {Text("a.b.c")});
  EXPECT_EQ(answer.vt, VT_I4);
  EXPECT_EQ(answer.lVal, 2);
  answer = Call(helper.Get(), "dnsResolve", {Text("no-such-host.invalid")});
  EXPECT_EQ(answer.vt, VT_NULL);
  answer = Call(helper.Get(), "myIpAddress", {});
  EXPECT_EQ(answer.vt, VT_BSTR);
  VariantClear(&answer);
  helper = nullptr;

  registered = false;
  EXPECT_EQ(platform::UnregisterProxyHelperStandIn(), S_OK);
  EXPECT_NE(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
}

class ProxyScript : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK); }
  void TearDown() override { platform::UnregisterProxyHelperStandIn(); }

  static bool Run(const std::string& script, const std::string& url, const std::string& host,
                  std::string& result, std::string* error = nullptr, DWORD limit = 5000) {
    return platform::RunProxyScript(script, url, host, platform::kProxyHelperProgId, limit, result,
                                    error);
  }
};

TEST_F(ProxyScript, CallsFindProxyForUrlWithTheHelpers) {
  const std::string script = R"(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host) || dnsDomainIs(host, ".intranet")) return "DIRECT";
      if (isInNet(dnsResolve(host), "127.0.0.0", "255.0.0.0")) return "PROXY loopback:1";
      if (shExpMatch(url, "https://*") && weekdayRange("SUN", "SAT") && timeRange(0, 23)) return "PROXY a:1; PROXY b:2; DIRECT";
      return "PROXY other:3";
    })";
  struct Case {
    const char* url;
    const char* host;
    const char* answer;
  };
  const Case cases[] = {
      {"http://server/x", "server", "DIRECT"},
      {"http://wiki.intranet/", "wiki.intranet", "DIRECT"},
      {"http://127.0.0.1:8080/", "127.0.0.1", "PROXY loopback:1"},
      {"https://10.9.8.7/", "10.9.8.7", "PROXY a:1; PROXY b:2; DIRECT"},
      {"http://10.9.8.7/", "10.9.8.7", "PROXY other:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string result, error;
    ASSERT_TRUE(Run(script, c.url, c.host, result, &error)) << error;
    EXPECT_EQ(result, c.answer);
  }
}

TEST_F(ProxyScript, FailuresGiveNoList) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"does not compile", "function FindProxyForURL(url, host) { return 'DIRECT' "},
      {"no FindProxyForURL", "function findProxy(url, host) { return 'DIRECT'; }"},
      {"throws", "function FindProxyForURL(url, host) { throw 'no'; }"},
      {"returns no text", "function FindProxyForURL(url, host) { return 42; }"},
      {"creates an object",
       "function FindProxyForURL(u, h) { var x = new ActiveXObject('WScript.Shell'); return "
       "'DIRECT'; }"},
      {"opens a file",
       "function FindProxyForURL(u, h) { return require('fs').readFileSync('/etc/passwd'); }"},
      {"reaches for the engine",
       "function FindProxyForURL(u, h) { return String(Duktape.version); }"},
      {"calls a browser function",
       "function FindProxyForURL(u, h) { alert('x'); return 'DIRECT'; }"},
      {"bad helper arguments",
       "function FindProxyForURL(u, h) { return timeRange(1, 2, 3) ? 'DIRECT' : 'x'; }"},
      {"eats memory", "function FindProxyForURL(u, h) { var s = 'x'; for (;;) s += s; }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = "stale", error;
    EXPECT_FALSE(Run(c.script, "http://a/", "a", result, &error));
    EXPECT_EQ(result, "");
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ProxyScript, EndlessScriptIsStoppedAtItsTimeLimit) {
  std::string result, error;
  EXPECT_FALSE(
      Run("function FindProxyForURL(u, h) { for (;;) {} }", "http://a/", "a", result, &error, 300));
  EXPECT_NE(error.find("time limit"), std::string::npos) << error;
  EXPECT_FALSE(Run("while (true) {}", "http://a/", "a", result, &error, 300));
  EXPECT_NE(error.find("time limit"), std::string::npos) << error;
}

TEST_F(ProxyScript, MissingHelperGivesNoList) {
  platform::UnregisterProxyHelperStandIn();
  std::string result, error;
  EXPECT_FALSE(
      Run("function FindProxyForURL(u, h) { return 'DIRECT'; }", "http://a/", "a", result, &error));
  EXPECT_NE(error.find("helper"), std::string::npos) << error;
}

}  // namespace
