// The loopback service-entry-sheet service for the client's tests: started per test in its own
// folder with the test PKI's localhost certificate, a script file and a record of requests.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "tender/signer/service/lerf_state.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace lerf_test {

inline constexpr const char* kUser = "bieter";
inline constexpr const char* kPassword = "geheim";
inline constexpr const char* kPath = "/eV2_soap/tenmark/soap_tenmark_srv_base.php";

inline std::string PkiFile(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

// Trust the test PKI's roots as the system's, for contexts made from now on.
inline void TrustTestRoots(std::string_view root = qem::testing::kRootRsaCert) {
  setenv("SSL_CERT_FILE", PkiFile(root).c_str(), 1);
}

struct LerfServiceOptions {
  std::string cert = PkiFile(qem::testing::kTlsLocalhostCert);
  std::string key = PkiFile(qem::testing::kTlsLocalhostKey);
  int delayMs = 0;
};

class LerfServiceFixture {
 public:
  explicit LerfServiceFixture(const std::string& name, LerfServiceOptions options = {})
      : m_folder("lerf_" + name) {
    UiTestApp();
    TrustTestRoots();
    qem::testing::WriteWholeFile(script(), "");
    qem::testing::WriteWholeFile(package(), "PK-the-new-package\x01\x02");
    std::vector<std::string> argv = {LERF_SERVICE, "--port", "{port}", "--cert", options.cert, "--key",
                                     options.key, "--chain", PkiFile(qem::testing::kRsaChain),
                                     "--record", m_folder.path().string(), "--users",
                                     std::string(kUser) + ":" + kPassword, "--package", package(),
                                     "--script", script()};
    if (options.delayMs) argv.insert(argv.end(), {"--delay-ms", std::to_string(options.delayMs)});
    m_server = std::make_unique<qem::testing::LoopbackServer>(argv);
    tenmark::setLerfSessionId(QString());
    tenmark::setLerfProxySettings({});
    tenmark::setLerfProxyCredentials(QString(), QString());
    tenmark::setLerfEntryPoint(entryPoint());
  }

  QString entryPoint(const std::string& scheme = "https", const std::string& host = "127.0.0.1") const {
    return QString::fromStdString(scheme + "://" + host + ":" + std::to_string(m_server->port()) + kPath);
  }
  int port() const { return m_server->port(); }
  std::string script() const { return m_folder.File("script.txt"); }
  std::string package() const { return m_folder.File("package.bin"); }
  void setScript(const std::string& lines) const { qem::testing::WriteWholeFile(script(), lines); }
  // requests.log's lines: operation, session, import id (and the sheet's file for putLeb).
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::string text = qem::testing::ReadFileOrEmpty(m_folder.path() / "requests.log");
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  std::string recorded(const std::string& file) const { return qem::testing::ReadFileOrEmpty(m_folder.path() / file); }
  const std::filesystem::path& folder() const { return m_folder.path(); }

 private:
  qem::testing::TempFolder m_folder;
  std::unique_ptr<qem::testing::LoopbackServer> m_server;
};

}  // namespace lerf_test
