// CqemDownload's proxy choice against loopback proxies: the settings file, the owner's proxy,
// 407 with credentials, CONNECT tunnels to openssl s_server, the system proxy and scripts.
#include "modules/support/download/download.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modules/support/tests/download_test_env.h"
#include "platform/net/proxy_helper.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/scope_exit.h"

namespace {

using downloadtest::DownloadTest;
using downloadtest::Reported;
using downloadtest::Reports;
using downloadtest::SetSystemProxy;
using downloadtest::Text;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// A credential function that counts its calls and hands out "user" / "secret".
struct Answered {
  int calls = 0;
  DWORD flags = 0;
};
Answered& Credentials() {
  static Answered answered;
  return answered;
}
int GiveCredentials(char* user, char* password, DWORD flags, int data) {
  ++Credentials().calls;
  Credentials().flags = flags;
  std::strcpy(user, data == 1 ? "user" : "wrong");
  std::strcpy(password, "secret");
  return 0;
}

class DownloadProxy : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    Credentials() = {};
  }
  std::string Url(const HttpFileServer& server, const char* file = "/data.bin") const {
    return server.url() + file;
  }
};

TEST_F(DownloadProxy, SettingsFileNamesTheProxyAndItsCredentials) {
  HttpFileServer server(m_served);
  HttpProxyServer proxy(HttpProxyOptions{HttpProxyOptions::Mode::Forward, "ini user", "ini pass"});
  WriteSettings("[ProxySettings]\nProxy=" + proxy.address() + "\nUser=ini user\nPass=ini pass\n");
  CqemString target;
  ASSERT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_S_OK);
  EXPECT_EQ(Text(target), ReadWholeFile(m_served + "/data.bin"));
  EXPECT_EQ(proxy.challenge_count(), 1);
  EXPECT_EQ(proxy.last_authorization(), "Basic aW5pIHVzZXI6aW5pIHBhc3M=");
  EXPECT_EQ(Text(m_download.m_strProxy), proxy.address()) << "kept for the next download";
}

TEST_F(DownloadProxy, TunnelToTlsServerAfterTheCredentialCallback) {
  // A server certificate for 127.0.0.1 from the test PKI's intermediate, and its root trusted.
  const std::string folder = m_work;
  const std::string ext = folder + "/server.ext";
  WriteWholeFile(ext,
                 "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName="
                 "IP:127.0.0.1\n");
  const std::string key = folder + "/server.key", csr = folder + "/server.csr",
                    cert = folder + "/server.pem";
  ASSERT_EQ(
      std::system(("openssl genpkey -algorithm RSA -out " + key +
                   " 2>/dev/null && openssl req -new -key " + key + " -subj /CN=server -out " +
                   csr + " && openssl x509 -req -in " + csr + " -CA " +
                   PkiFile(qem::testing::kIntermediateCert) + " -CAkey " +
                   PkiFile(qem::testing::kIntermediateKey) + " -set_serial 77 -days 30 -extfile " +
                   ext + " -out " + cert + " 2>/dev/null")
                      .c_str()),
      0);
  std::filesystem::create_directories(platform::TrustAnchorDir());
  // The root is trusted only for this test, also when a server cannot start.
  const qem::testing::ScopeExit untrust([] {
    std::error_code ignored;
    std::filesystem::remove_all(platform::TrustAnchorDir(), ignored);
  });
  std::filesystem::copy_file(PkiFile(qem::testing::kRootRsaCert),
                             platform::TrustAnchorDir() + "root.pem",
                             std::filesystem::copy_options::overwrite_existing);
  LoopbackServer tls({"openssl", "s_server", "-quiet", "-www", "-accept", "{port}", "-cert", cert,
                      "-key", key, "-cert_chain", PkiFile(qem::testing::kIntermediateCert)});
  HttpProxyServer proxy(HttpProxyOptions{HttpProxyOptions::Mode::Forward, "user", "secret"});

  m_download.m_strProxy = proxy.address().c_str();
  m_download.m_pfnCredentials = GiveCredentials;
  m_download.m_nCredentialsData = 1;
  CqemString target;
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/";
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), target), QEM_S_OK);
  EXPECT_NE(Text(target).find("<HTML>"), std::string::npos);
  EXPECT_EQ(Credentials().calls, 1);
  EXPECT_EQ(Credentials().flags, 17u);
  EXPECT_EQ(proxy.challenge_count(), 1);
  EXPECT_EQ(proxy.tunnel_count(), 1);
}

TEST_F(DownloadProxy, RefusingProxyIsAnsweredOncePerAttempt) {
  HttpFileServer server(m_served);
  HttpProxyServer proxy(HttpProxyOptions{HttpProxyOptions::Mode::Refuse, {}, {}});
  m_download.m_strProxy = proxy.address().c_str();

  // With a credential function: one repeat per attempt, the second 407 is the answer.
  m_download.m_pfnCredentials = GiveCredentials;
  CqemString target;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_E_HTTP | 407u);
  EXPECT_EQ(Credentials().calls, 2);
  EXPECT_EQ(proxy.request_count(), 4);

  // Without one the system dialog would ask; there is none, so the 407 stands at once.
  m_download.m_pfnCredentials = nullptr;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_E_HTTP | 407u);
  EXPECT_EQ(proxy.request_count(), 6);
  EXPECT_EQ(server.request_count(), 0);
}

TEST_F(DownloadProxy, UnreachableNamedProxyIsFollowedByOneDirectAttempt) {
  HttpFileServer server(m_served);
  m_download.m_strProxy = ("127.0.0.1:" + std::to_string(ClosedPort())).c_str();
  CqemString target;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_S_OK);
  EXPECT_EQ(server.request_count(), 1);
}

TEST_F(DownloadProxy, SystemProxyFromTheUsersSettings) {
  HttpFileServer server(m_served);
  HttpProxyServer proxy;
  SetSystemProxy(1, proxy.address(), "");
  CqemString target;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_S_OK);
  EXPECT_EQ(proxy.request_count(), 1);
}

class DownloadScript : public DownloadProxy {
 protected:
  void SetUp() override {
    DownloadProxy::SetUp();
    ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
  }
  void TearDown() override {
    platform::UnregisterProxyHelperStandIn();
    DownloadProxy::TearDown();
  }
  void WriteScript(const std::string& answer) {
    WriteWholeFile(m_served + "/proxy.pac",
                   "function FindProxyForURL(url, host) { " + answer + " }");
  }
};

TEST_F(DownloadScript, ScriptListSkipsAClosedProxy) {
  HttpFileServer server(m_served);
  HttpProxyServer second;
  WriteScript("return 'PROXY 127.0.0.1:" + std::to_string(ClosedPort()) + "; PROXY " +
              second.address() + "; DIRECT';");
  for (const std::string& scriptUrl :
       {server.url() + "/proxy.pac", "file://" + m_served + "/proxy.pac"}) {
    SCOPED_TRACE(scriptUrl);
    SetSystemProxy(0, "", scriptUrl);
    const int before = second.request_count();
    CqemString target;
    EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
              QEM_S_OK);
    EXPECT_EQ(second.request_count(), before + 1);
  }
}

TEST_F(DownloadScript, ScriptWithoutAUsableListLeadsToTheSystemProxy) {
  HttpFileServer server(m_served);
  HttpProxyServer system;
  struct Case {
    const char* answer;
    bool evaluated;  // false: said in the log and to the owner
  };
  const Case cases[] = {
      {"for (;;) {}", false},                    // never returns
      {"return 'SOCKS 127.0.0.1:1080';", true},  // no entry this road can use
      {"var shell = new ActiveXObject('WScript.Shell'); return 'DIRECT';", false},  // an object
  };
  for (const auto& [answer, evaluated] : cases) {
    SCOPED_TRACE(answer);
    WriteScript(answer);
    SetSystemProxy(1, system.address(), server.url() + "/proxy.pac");
    const int before = system.request_count();
    CqemString target;
    EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
              QEM_S_OK);
    EXPECT_EQ(system.request_count(), before + 1);
    EXPECT_EQ(Reported("768: Proxy script '" + server.url() + "/proxy.pac' not evaluated: "),
              !evaluated);
    Reports().clear();
  }
}

TEST_F(DownloadScript, NoHelperObjectMeansNoScript) {
  platform::UnregisterProxyHelperStandIn();
  HttpFileServer server(m_served);
  WriteScript("return 'PROXY 127.0.0.1:1';");
  SetSystemProxy(0, "", server.url() + "/proxy.pac");
  CqemString target;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_S_OK);
  EXPECT_EQ(server.request_count(), 1) << "the script was not even fetched";
  EXPECT_TRUE(Reported("768: Proxy script '" + server.url() +
                       "/proxy.pac' not evaluated: the proxy helper object cannot be created"));
  // A script address that serves nothing is said the same way.
  ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
  SetSystemProxy(0, "", server.url() + "/missing.pac");
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(server).c_str(), CqemString(), target),
            QEM_S_OK);
  EXPECT_TRUE(Reported("768: Proxy script '" + server.url() +
                       "/missing.pac' not evaluated: no script could be read"));
}

}  // namespace
