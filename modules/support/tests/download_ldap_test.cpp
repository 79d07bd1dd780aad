// CqemDownload with ldap URLs against a loopback slapd: base name from the URL path, targets,
// bad escapes, and the results of the LDAP retrieval.
#include "modules/support/download/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "modules/support/tests/download_test_env.h"
#include "modules/support/tests/slapd_fixture.h"

namespace {

using downloadtest::Text;
using qem::testing::ReadWholeFile;
using slapdtest::kSuffix;

class LdapDownload : public downloadtest::DownloadTest {
 protected:
  static void SetUpTestSuite() {
    s_server = slapdtest::StartLoadedSlapd("slapd_download", false, s_problem);
  }
  static void TearDownTestSuite() { s_server.reset(); }
  void SetUp() override {
    if (!s_server) GTEST_SKIP() << "slapd cannot start here: " << s_problem;
    DownloadTest::SetUp();
  }
  std::string Url(const std::string& path) const {
    return "ldap://127.0.0.1:" + std::to_string(s_server->port()) + path;
  }
  static inline std::unique_ptr<qem::testing::LoopbackServer> s_server;
  static inline std::string s_problem;
};

TEST_F(LdapDownload, UrlPathNamesTheEntry) {
  const std::string crl = slapdtest::AsString(slapdtest::ReadPkiFile(qem::testing::kCrlEmpty));
  const std::string arl = slapdtest::AsString(slapdtest::ReadPkiFile(qem::testing::kRootRsaCrl));
  struct Case {
    std::string path;
    DWORD result;
    std::string value;
  };
  const Case cases[] = {
      {std::string("/cn=Test%20CA,") + kSuffix, QEM_S_OK, crl},
      // Attribute, scope and filter parts of the URL are not part of the DN.
      {std::string("/cn=Test CA,") + kSuffix +
           "?certificateRevocationList;binary?base?objectClass=*",
       QEM_S_OK, crl},
      {std::string("/cn=Root Only,") + kSuffix, QEM_S_OK, arl},
      {std::string("/cn=Missing,") + kSuffix, 0, ""},
      // "/" alone names no entry: the root entry holds no list.
      {"/", 0, ""},
      {"/?certificateRevocationList", 0, ""},
      // A bad escape, or one that would cut the DN short, is a bad URL.
      {std::string("/cn=Test%zzCA,") + kSuffix, QEM_E_INVALID_PARAMETER, "old contents"},
      {std::string("/cn=Test CA%00,") + kSuffix, QEM_E_INVALID_PARAMETER, "old contents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CqemString memory("old contents");
    EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, Url(c.path).c_str(), CqemString(), memory),
              c.result);
    EXPECT_EQ(Text(memory), c.value);
  }
}

TEST_F(LdapDownload, NamedFileIsReplacedOnlyByAFoundList) {
  const std::string target = m_work + "/list.crl";
  qem::testing::WriteWholeFile(target, "the list we had");
  CqemString name(target.c_str());
  EXPECT_EQ(
      m_download.DoDownload(kDownloadToNamedFile, Url(std::string("/cn=Empty,") + kSuffix).c_str(),
                            CqemString(), name),
      0u);
  EXPECT_EQ(ReadWholeFile(target), "the list we had");
  EXPECT_EQ(
      m_download.DoDownload(kDownloadToNamedFile,
                            Url(std::string("/cn=Test CA,") + kSuffix).c_str(), CqemString(), name),
      QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(target),
            slapdtest::AsString(slapdtest::ReadPkiFile(qem::testing::kCrlEmpty)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work), {}), 1)
      << "no temporary file left";
}

}  // namespace
