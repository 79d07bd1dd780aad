// The loopback offer-upload service for tests: started over TLS with the test PKI's localhost
// certificate and a script, an application folder whose cacerts.pem trusts it, and its records.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace tenmark_test {

inline constexpr char kServicePath[] = "/dispatcher.php?plugin=OfferUploadServicePlugin&action=handle";

struct OfferUploadServiceOptions {
  std::string script;  // the service's script lines (see its main.cpp); "{dir}" is appDir()
  bool tls = true;                          // false: plain HTTP
  std::string cert{qem::testing::kTlsLocalhostCert};
  std::string key{qem::testing::kTlsLocalhostKey};
  bool trusted = true;                      // cacerts.pem in the application folder
  std::vector<std::string> extraFiles = {}; // name, text, name, text ... in the service folder
};

class OfferUploadServiceFixture {
 public:
  explicit OfferUploadServiceFixture(const OfferUploadServiceOptions& options = {})
      : m_appDir(qem::testing::FreshTempPath("upload_app")) {
    std::filesystem::create_directories(m_appDir);
    if (options.trusted)
      std::filesystem::copy_file(qem::testing::PkiFile(qem::testing::kRsaChain),
                                 m_appDir / "cacerts.pem");
    const std::filesystem::path script = m_appDir / "service_script.txt";
    std::string text = options.script;
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
      text.replace(at, 5, m_appDir.string());
    qem::testing::WriteWholeFile(script, text);
    std::vector<std::string> argv{OFFER_UPLOAD_SERVICE, "--port", "{port}", "--script",
                                  script.string()};
    if (options.tls) {
      argv.insert(argv.end(), {"--cert", qem::testing::PkiFile(options.cert), "--key",
                               qem::testing::PkiFile(options.key)});
    }
    for (std::size_t i = 0; i + 1 < options.extraFiles.size(); i += 2) {
      const std::filesystem::path file = m_appDir / options.extraFiles[i];
      qem::testing::WriteWholeFile(file, options.extraFiles[i + 1]);
    }
    m_server = std::make_unique<qem::testing::LoopbackServer>(argv);
    m_scheme = options.tls ? "https" : "http";
  }

  // The service's endpoint; host "127.0.0.1" unless another name is given.
  std::string endpoint(const std::string& host = "127.0.0.1") const {
    return m_scheme + "://" + host + ":" + std::to_string(m_server->port()) + kServicePath;
  }
  const std::filesystem::path& appDir() const { return m_appDir; }
  std::filesystem::path serviceDir() const { return m_server->work_dir(); }

  // Every request the service read, in arrival order (head and body).
  std::vector<std::string> requests() const {
    std::vector<std::filesystem::path> files;
    const auto folder = serviceDir() / "requests";
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (const auto& file : files) texts.push_back(qem::testing::ReadWholeFile(file));
    return texts;
  }
  std::string stored(const std::string& name) const {
    return qem::testing::ReadWholeFile(serviceDir() / "store" / name);
  }
  std::string affirmation() const {
    return qem::testing::ReadWholeFile(serviceDir() / "affirmation.pdf");
  }

 private:
  std::filesystem::path m_appDir;
  std::string m_scheme;
  std::unique_ptr<qem::testing::LoopbackServer> m_server;
};

}  // namespace tenmark_test
