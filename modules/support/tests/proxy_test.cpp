// The proxy layer: the user's proxy from the Internet settings, CONNECT tunnels, Basic proxy
// authentication with the credential function, and proxies that refuse or stay silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "modules/support/http_proxy.h"
#include "modules/support/http_socket.h"
#include "modules/support/socket_status.h"
#include "modules/support/tests/loopback_peer.h"
#include "modules/support/tests/socket_fetch.h"
#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::LoopbackPeer;
using qem::testing::PeerConnection;

// Runs one download per row of a table, each behind a different proxy on loopback, and checks the
// socket status, the flags given to the credential function and the number of connections the
// proxy saw. Each row first writes the proxy into the user's registry settings, then creates the
// socket and fetches a file through Fetch. The credential function reports through a global
// pointer that is valid only during a row's fetch. A second test removes the settings key and
// expects a direct connection to work.
constexpr const char* kAuthorization = "Basic dXNlcjpzZWNyZXQ=";  // user:secret

// Writes both values the proxy lookup depends on: the server as host:port and the switch. They
// stay in the registry after the call, so each case has to write its own pair before its socket
// connects. The function returns void because the ASSERT macros need that.
void SetSystemProxy(const std::string& server, DWORD enable) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                     static_cast<DWORD>(server.size() + 1)),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                           sizeof enable),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The credential function is a plain function and cannot capture the case's vector, so it reaches
// it through this pointer. It must be set before a fetch that may ask for credentials.
std::vector<DWORD>* g_flags = nullptr;
int Credentials(char* user, char* password, DWORD flags, int) {
  g_flags->push_back(flags);
  std::snprintf(user, kCredentialBufferSize, "user");
  std::snprintf(password, kCredentialBufferSize, "secret");
  return 0;
}

TEST(HttpProxy, TunnelsThroughTheUsersProxy) {
  // The user's proxy goes with the case: later cases would send through a proxy no longer there.
  const qem::testing::ScopeExit forget([] {
    (void)RegDeleteKeyA(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
  });
  const fs::path folder = qem::testing::TestTempDir() / "proxied";
  fs::create_directories(folder);
  // Larger than Fetch's default block of 2048 bytes, so the tunnelled body takes at least three
  // reads, for example 2048, 2048 and 904.
  const std::string content(5000, 'p');
  std::ofstream(folder / "file.txt", std::ios::binary) << content;
  qem::testing::HttpFileServer server(folder.string());

  // Takes the CONNECT and then holds the connection open without a word, so the client must give
  // up by its own timeout; its closing the connection is what ends this script.
  LoopbackPeer silentPeer([](PeerConnection& peer, int) {
    (void)peer.ReadHead();
    peer.WaitForClose();
  });
  LoopbackPeer forbidding([](PeerConnection& peer, int) {
    (void)peer.ReadHead();
    peer.Send("HTTP/1.0 403 Forbidden\r\n\r\n");
  });

  enum class Proxy { kOpen, kBasic, kRefusing, kDigest, kSilent, kForbidding };
  struct Case {
    const char* name;
    Proxy proxy;
    DWORD enable;
    bool function;
    DWORD status;
    // The flags expected at each call of the credential function, in order; empty when it must not
    // be called. In the row that refuses every credential, 1 comes with the first call and 17 with
    // both later ones.
    std::vector<DWORD> flags;
    // Connections the proxy must see. An attempt without credentials takes one and each answer of
    // the credential function one more: 1 + 1 = 2 for the accepted credentials, 1 + 3 = 4 when all
    // three are refused.
    int proxyConnections;
  };
  const Case cases[] = {
      {"open proxy", Proxy::kOpen, 1, true, QEM_SOCK_OK, {}, 1},
      {"407, credentials, tunnel", Proxy::kBasic, 1, true, QEM_SOCK_OK, {1}, 2},
      {"proxy switched off: direct", Proxy::kBasic, 0, true, QEM_SOCK_OK, {}, 0},
      {"407 without a credential function", Proxy::kBasic, 1, false, QEM_SOCK_E_FAILURE, {}, 1},
      {"refuses every credential",
       Proxy::kRefusing,
       1,
       true,
       QEM_SOCK_E_PROXY_REFUSED,
       {1, 17, 17},
       4},
      {"asks for Digest", Proxy::kDigest, 1, true, QEM_SOCK_E_PROXY_SCHEME, {}, 1},
      {"never answers", Proxy::kSilent, 1, true, QEM_SOCK_E_FAILURE, {}, 1},
      {"answers 403", Proxy::kForbidding, 1, true, QEM_SOCK_E_PROXY_STATUS, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays null for the silent and the forbidding proxy, which live outside the loop. The choice
    // of proxy below tests for those two first and so dereferences this pointer only when a script
    // was made.
    std::unique_ptr<LoopbackPeer> scripted;
    switch (c.proxy) {
      case Proxy::kOpen:
        scripted = std::make_unique<LoopbackPeer>(qem::testing::ProxyScript("Basic", ""));
        break;
      case Proxy::kBasic:
        scripted = std::make_unique<LoopbackPeer>(
            qem::testing::ProxyScript("Basic realm=\"t\"", kAuthorization));
        break;
      case Proxy::kRefusing:
        scripted = std::make_unique<LoopbackPeer>(
            qem::testing::ProxyScript("Basic realm=\"t\"", "never this"));
        break;
      case Proxy::kDigest:
        scripted = std::make_unique<LoopbackPeer>(
            qem::testing::ProxyScript("Digest realm=\"t\"", kAuthorization));
        break;
      case Proxy::kSilent:
      case Proxy::kForbidding:
        break;
    }
    const LoopbackPeer& proxy = c.proxy == Proxy::kSilent       ? silentPeer
                                : c.proxy == Proxy::kForbidding ? forbidding
                                                                : *scripted;
    // The silent and forbidding peers are not made anew for a row, so a row's connections are
    // counted as a difference.
    const int connectionsBefore = proxy.connections();
    SetSystemProxy("127.0.0.1:" + std::to_string(proxy.port()), c.enable);

    std::vector<DWORD> flags;
    g_flags = &flags;
    CqemHTTPSocket socket;
    // One second for the tunnel, so that the proxy that never answers does not hold up the test.
    socket.GetProxy().SetTunnelTimeout({1, 0});
    if (c.function) {
      ASSERT_EQ(socket.SetAuthCallback(Credentials, 0), QEM_SOCK_OK);
    }
    CqemString memory;
    CqemFile file;
    file.AttachString(&memory);
    // The file server is on loopback as well, so a direct connection would fetch the same file.
    // Success alone therefore does not show that the proxy was used; the connection count does.
    const auto got = qem::testing::Fetch(socket, "127.0.0.1", server.port(), "/file.txt", file);
    socket.Close();
    // Read before the reset below, because proxy may refer to the peer that scripted owns.
    const int connections = proxy.connections() - connectionsBefore;
    scripted.reset();
    g_flags = nullptr;

    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(connections, c.proxyConnections);
    if (c.status == QEM_SOCK_OK) {
      EXPECT_EQ(got.httpStatus, 200);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength()),
                content);
    }
  }
}

TEST(HttpProxy, WithoutInternetSettingsConnectsDirectly) {
  // A fresh user has no Internet settings key at all: that is no proxy, not a failure.
  (void)RegDeleteKeyA(HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
  // Plays the web server itself. A 204 has no body, so the response header alone completes the
  // exchange.
  LoopbackPeer server([](PeerConnection& peer, int) {
    (void)peer.ReadHead();
    peer.Send("HTTP/1.0 204 No Content\r\n\r\n");
  });
  CqemHTTPSocket socket;
  ASSERT_EQ(socket.SetServer("127.0.0.1", static_cast<WORD>(server.port())), QEM_SOCK_OK);
  const TIMEVAL timeout{5, 0};
  ASSERT_EQ(socket.Request(CqemHTTPRequest::kGet, "/", &timeout), QEM_SOCK_OK);
  CqemHTTPResponse response;
  EXPECT_EQ(socket.getHTTPResponse(response, &timeout, false), QEM_SOCK_OK);
  EXPECT_EQ(response.GetStatusCode(), 204);
}

}  // namespace
