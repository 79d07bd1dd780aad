// Proxies: named lists, bypass lists, the registry's settings, Basic proxy credentials, silence.
#include "platform/net/internet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/net/internal/proxy_settings.h"
#include "platform/net/tests/net_test_util.h"
#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"

namespace {

using nettest::Handle;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;

constexpr const char* kSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class Proxy : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::TempPath("proxy_files");
    std::filesystem::create_directories(m_folder);
    qem::testing::WriteWholeFile(m_folder + "/file.txt", "through the proxy\n");
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); }

  static void SetRegistry(DWORD enable, const std::string& server, const std::string& bypass,
                          const std::string& script) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                   sizeof enable);
    auto text = [&](const char* name, const std::string& value) {
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    };
    text("ProxyServer", server);
    text("ProxyOverride", bypass);
    text("AutoConfigURL", script);
    RegCloseKey(key);
  }

  std::string m_folder;
};

TEST_F(Proxy, BasicCredentialsAnswerTheChallengeOnTheSameRequest) {
  HttpFileServer server(m_folder);
  HttpProxyServer proxy(
      HttpProxyOptions{HttpProxyOptions::Mode::Forward, "proxyuser", "proxy pass"});
  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_PROXY, proxy.address().c_str(), nullptr, 0));
  Handle connection(InternetConnectA(session.get(), "127.0.0.1",
                                     static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(
      HttpOpenRequestA(connection.get(), "GET", "/file.txt", nullptr, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(nettest::Status(request.get()), 407u);
  EXPECT_EQ(proxy.last_authorization(), "");

  const char user[] = "proxyuser";
  const char password[] = "proxy pass";
  ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_PROXY_USERNAME,
                                 const_cast<char*>(user), 9));
  ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_PROXY_PASSWORD,
                                 const_cast<char*>(password), 10));
  ASSERT_TRUE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(nettest::Status(request.get()), 200u);
  EXPECT_EQ(nettest::ReadAll(request.get()), "through the proxy\n");
  EXPECT_EQ(proxy.last_authorization(), "Basic cHJveHl1c2VyOnByb3h5IHBhc3M=");
  EXPECT_EQ(server.request_count(), 1);
}

TEST_F(Proxy, BypassListGoesDirect) {
  HttpFileServer server(m_folder);
  HttpProxyServer proxy;
  for (const char* bypass : {"127.0.0.1", "<local>;127.*", "*:" /* completed below */}) {
    std::string list = bypass;
    if (list == "*:") list += std::to_string(server.port());
    SCOPED_TRACE(list);
    Handle session(
        InternetOpenA("t", INTERNET_OPEN_TYPE_PROXY, proxy.address().c_str(), list.c_str(), 0));
    const auto r = nettest::Get(session.get(), "127.0.0.1",
                                static_cast<INTERNET_PORT>(server.port()), "/file.txt");
    EXPECT_EQ(r.status, 200u);
  }
  EXPECT_EQ(proxy.request_count(), 0);
  EXPECT_EQ(server.request_count(), 3);
}

TEST_F(Proxy, PreconfiguredSettingsComeFromTheRegistry) {
  HttpFileServer server(m_folder);
  HttpProxyServer proxy;
  SetRegistry(1, "http=" + proxy.address() + ";https=10.0.0.1:3128", "*.intranet;<local>",
              "http://127.0.0.1:1/p.pac");

  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  const auto r = nettest::Get(session.get(), "127.0.0.1", static_cast<INTERNET_PORT>(server.port()),
                              "/file.txt");
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(proxy.request_count(), 1);

  // The process record: PRECONFIG resolved, texts behind the record; asked for its size first.
  DWORD size = 0;
  EXPECT_FALSE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<char> block(size);
  ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, block.data(), &size));
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(block.data());
  EXPECT_EQ(info->dwAccessType, INTERNET_OPEN_TYPE_PROXY);
  EXPECT_EQ(std::string(info->lpszProxy), "http=" + proxy.address() + ";https=10.0.0.1:3128");
  EXPECT_STREQ(info->lpszProxyBypass, "*.intranet;<local>");

  INTERNET_PER_CONN_OPTIONA options[5] = {};
  options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[1].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
  options[2].dwOption = INTERNET_PER_CONN_FLAGS;
  options[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[4].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 5, 0, options};
  size = sizeof list;
  ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size));
  EXPECT_STREQ(options[0].Value.pszValue, "http://127.0.0.1:1/p.pac");
  EXPECT_EQ(options[2].Value.dwValue,
            PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_PROXY_URL);
  EXPECT_STREQ(options[3].Value.pszValue, "*.intranet;<local>");
  for (int i : {0, 3, 4}) std::free(options[i].Value.pszValue);

  // Disabled: direct, and the flags say so.
  SetRegistry(0, proxy.address(), "", "");
  size = static_cast<DWORD>(block.size());
  ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, block.data(), &size));
  EXPECT_EQ(info->dwAccessType, INTERNET_OPEN_TYPE_DIRECT);
  INTERNET_PER_CONN_OPTION_LISTA flagsOnly{sizeof list, nullptr, 1, 0, &options[2]};
  size = sizeof list;
  ASSERT_TRUE(
      InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &flagsOnly, &size));
  EXPECT_EQ(options[2].Value.dwValue, PROXY_TYPE_DIRECT);
}

TEST_F(Proxy, SilentProxyEndsWithinItsTimeOuts) {
  HttpProxyServer silent(HttpProxyOptions{HttpProxyOptions::Mode::Silent, {}, {}});
  Handle session(
      InternetOpenA("t", INTERNET_OPEN_TYPE_PROXY, silent.address().c_str(), nullptr, 0));
  DWORD timeout = 300;
  ASSERT_TRUE(
      InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout));
  ASSERT_TRUE(
      InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
  for (const DWORD flags : {0u, static_cast<DWORD>(INTERNET_FLAG_SECURE)}) {
    SCOPED_TRACE(flags ? "CONNECT" : "GET");
    const auto r = nettest::Get(session.get(), "127.0.0.1", 9, "/", flags);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  }
  EXPECT_EQ(silent.request_count(), 2);
}

TEST(ProxyList, TakesTheEntryOfTheScheme) {
  struct Case {
    const char* list;
    bool secure;
    const char* expected;  // null: no proxy
  };
  const Case cases[] = {
      {"a:1", false, "a:1"},
      {"a:1", true, "a:1"},
      {"http=a:1;https=b:2", false, "a:1"},
      {"http=a:1;https=b:2", true, "b:2"},
      {"HTTPS=b:2", false, nullptr},
      {"https=b:2 c:3", false, "c:3"},
      {"  http=a:1   b:3 ", true, "b:3"},
      {"http://a:1", false, "a:1"},
      {"socks=s:1", false, nullptr},
      {"socks://s:1", true, nullptr},
      {"http=", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + (c.secure ? " https" : " http"));
    const auto chosen = platform::net::ChooseProxy(c.list, c.secure);
    if (c.expected)
      EXPECT_EQ(chosen.value_or("(none)"), c.expected);
    else
      EXPECT_FALSE(chosen.has_value()) << *chosen;
  }
}

TEST(ProxyList, BypassPatterns) {
  struct Case {
    const char* bypass;
    const char* host;
    INTERNET_PORT port;
    bool bypassed;
  };
  const Case cases[] = {
      {"<local>", "intranet", 80, true},
      {"<local>", "www.example.com", 80, false},
      {"<LOCAL>", "10.1.2.3", 80, false},
      {"*.example.com", "WWW.Example.COM", 80, true},
      {"*.example.com", "example.com", 80, false},
      {"10.*", "10.1.2.3", 80, true},
      {"127.0.0.1:8080", "127.0.0.1", 8080, true},
      {"127.0.0.1:8080", "127.0.0.1", 80, false},
      {"a.com, b.com", "b.com", 80, true},
      {"http://c.com", "c.com", 80, true},
      {"", "anything", 80, false},
      {"*", "anything", 80, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bypass) + " / " + c.host);
    EXPECT_EQ(platform::net::IsBypassed(c.bypass, c.host, c.port), c.bypassed);
  }
  // Many stars against a long near-miss stay fast (one back-tracking point).
  EXPECT_FALSE(platform::net::WildcardMatch("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

}  // namespace
