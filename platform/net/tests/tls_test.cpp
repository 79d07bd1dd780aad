// TLS against openssl s_server with certificates from the test PKI: trust, names, tunnels.
#include "platform/net/internet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/tests/net_test_util.h"
#include "testing/http_proxy_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

using nettest::Handle;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;

class Tls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string folder = qem::testing::TempPath("tls");
    std::filesystem::create_directories(folder);
    const std::string ca = PkiFile(qem::testing::kIntermediateCert);
    const std::string caKey = PkiFile(qem::testing::kIntermediateKey);
    s_good = nettest::MakeServerCert(folder, "good", "DNS:localhost,IP:127.0.0.1", ca, caKey);
    s_wrongName = nettest::MakeServerCert(folder, "wrongname", "DNS:other.example", ca, caKey);
  }
  void TearDown() override { std::filesystem::remove_all(platform::TrustAnchorDir()); }

  static void TrustTestRoot() {
    std::filesystem::create_directories(platform::TrustAnchorDir());
    std::filesystem::copy_file(PkiFile(qem::testing::kRootRsaCert),
                               platform::TrustAnchorDir() + "root.pem",
                               std::filesystem::copy_options::overwrite_existing);
  }

  static LoopbackServer StartServer(const nettest::ServerCert& cert) {
    return LoopbackServer({"openssl", "s_server", "-quiet", "-www", "-accept", "{port}", "-cert",
                           cert.cert, "-key", cert.key, "-cert_chain",
                           PkiFile(qem::testing::kIntermediateCert)});
  }

  static nettest::ServerCert s_good;
  static nettest::ServerCert s_wrongName;
};
nettest::ServerCert Tls::s_good;
nettest::ServerCert Tls::s_wrongName;

TEST_F(Tls, VerifiesChainAndName) {
  struct Case {
    const char* name;
    bool trusted;
    bool wrongName;
    const char* host;
    DWORD error;  // 0: the page arrives
  };
  const Case cases[] = {
      {"trusted root, IP address in the certificate", true, false, "127.0.0.1", 0},
      {"trusted root, DNS name in the certificate", true, false, "localhost", 0},
      {"untrusted root", false, false, "127.0.0.1", ERROR_INTERNET_INVALID_CA},
      {"name not in the certificate", true, true, "127.0.0.1", ERROR_INTERNET_SEC_CERT_CN_INVALID},
  };
  LoopbackServer good = StartServer(s_good);
  LoopbackServer wrong = StartServer(s_wrongName);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(platform::TrustAnchorDir());
    if (c.trusted) TrustTestRoot();
    Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    const int port = c.wrongName ? wrong.port() : good.port();
    const auto r = nettest::Get(session.get(), c.host, static_cast<INTERNET_PORT>(port), "/",
                                INTERNET_FLAG_SECURE);
    if (c.error == 0) {
      EXPECT_TRUE(r.sent) << r.error;
      EXPECT_EQ(r.status, 200u);
      EXPECT_NE(r.body.find("<HTML>"), std::string::npos);  // s_server -www's status page
    } else {
      EXPECT_FALSE(r.sent);
      EXPECT_EQ(r.error, c.error);
    }
  }
}

TEST_F(Tls, TunnelsThroughAnAuthenticatingProxy) {
  TrustTestRoot();
  LoopbackServer server = StartServer(s_good);
  HttpProxyServer proxy(HttpProxyOptions{HttpProxyOptions::Mode::Forward, "u", "p"});
  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_PROXY, proxy.address().c_str(), nullptr, 0));
  Handle connection(InternetConnectA(session.get(), "localhost",
                                     static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), "GET", "/", nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_SECURE, 0));

  // The proxy refuses CONNECT: its 407 is the answer, with an empty body.
  ASSERT_TRUE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(nettest::Status(request.get()), 407u);
  EXPECT_EQ(nettest::ReadAll(request.get()), "");
  EXPECT_EQ(proxy.tunnel_count(), 0);

  ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_PROXY_USERNAME,
                                 const_cast<char*>("u"), 1));
  ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_PROXY_PASSWORD,
                                 const_cast<char*>("p"), 1));
  ASSERT_TRUE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(nettest::Status(request.get()), 200u);
  EXPECT_NE(nettest::ReadAll(request.get()).find("<HTML>"), std::string::npos);
  EXPECT_EQ(proxy.tunnel_count(), 1);
  EXPECT_EQ(proxy.challenge_count(), 1);
}

}  // namespace
