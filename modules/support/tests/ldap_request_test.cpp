// LDAP retrieval of revocation lists from a slapd on a loopback port, plain and over TLS.
#include "modules/support/ldap_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/file.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tests/command.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;
using qem::testing::ReadPkiFile;
using qem::testing::RunCommand;

constexpr const char* kSuffix = "dc=test,dc=quillbox";

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string AsString(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A slapd folder: config, an mdb database loaded with the test entries, and for TLS a server
// certificate for 127.0.0.1 issued by the test PKI's intermediate.
fs::path MakeDirectory(const std::string& name, bool tls, std::string& problem) {
  const char* tmp = std::getenv("QEM_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : "/tmp") / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  std::string conf = "include /etc/ldap/schema/core.schema\n"
                     "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                     "pidfile " + (dir / "slapd.pid").string() + "\n";
  if (tls) {
    WriteText(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    auto r = RunCommand({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                         "-keyout", (dir / "server.key").string(), "-out", (dir / "server.csr").string()});
    if (r.exitCode == 0)
      r = RunCommand({"openssl", "x509", "-req", "-in", (dir / "server.csr").string(), "-CA",
                      PkiFile(qem::testing::kIntermediateCert), "-CAkey", PkiFile(qem::testing::kIntermediateKey),
                      "-set_serial", "4242", "-days", "30", "-extfile", (dir / "ext.cnf").string(), "-out",
                      (dir / "server.pem").string()});
    if (r.exitCode != 0) {
      problem = r.output;
      return {};
    }
    std::ifstream leaf(dir / "server.pem"), ca(PkiFile(qem::testing::kIntermediateCert));
    std::string chain((std::istreambuf_iterator<char>(leaf)), {});
    chain.append((std::istreambuf_iterator<char>(ca)), {});
    WriteText(dir / "chain.pem", chain);
    conf += "TLSCertificateFile " + (dir / "chain.pem").string() + "\nTLSCertificateKeyFile " +
            (dir / "server.key").string() + "\n";
  }
  conf += std::string("database mdb\nsuffix \"") + kSuffix + "\"\nrootdn \"cn=admin," + kSuffix +
          "\"\nmaxsize 10485760\ndirectory " + (dir / "db").string() + "\n";
  WriteText(dir / "slapd.conf", conf);

  WriteText(dir / "crl.der", AsString(ReadPkiFile(qem::testing::kCrlEmpty)));
  WriteText(dir / "arl.der", AsString(ReadPkiFile(qem::testing::kRootRsaCrl)));
  const std::string crl = "file://" + (dir / "crl.der").string();
  const std::string arl = "file://" + (dir / "arl.der").string();
  WriteText(dir / "entries.ldif",
            std::string("dn: ") + kSuffix + "\nobjectClass: dcObject\nobjectClass: organization\ndc: test\no: test\n\n"
            "dn: cn=Test CA," + kSuffix + "\nobjectClass: cRLDistributionPoint\ncn: Test CA\n"
            "authorityRevocationList;binary:< " + arl + "\ncertificateRevocationList;binary:< " + crl + "\n\n"
            "dn: cn=Root Only," + kSuffix + "\nobjectClass: cRLDistributionPoint\ncn: Root Only\n"
            "authorityRevocationList;binary:< " + arl + "\n\n"
            "dn: cn=Pr\\C3\\BCf CA," + kSuffix + "\nobjectClass: cRLDistributionPoint\ncn:: UHLDvGYgQ0E=\n"
            "certificateRevocationList;binary:< " + crl + "\n\n"
            "dn: cn=Empty," + kSuffix + "\nobjectClass: cRLDistributionPoint\ncn: Empty\n");
  const auto added = RunCommand({"slapadd", "-f", (dir / "slapd.conf").string(), "-l", (dir / "entries.ldif").string()});
  if (added.exitCode != 0) {
    problem = "slapadd: " + added.output;
    return {};
  }
  return dir;
}

std::unique_ptr<LoopbackServer> StartSlapd(const fs::path& dir, bool tls, std::string& problem) {
  try {
    return std::make_unique<LoopbackServer>(std::vector<std::string>{
        "slapd", "-h", std::string(tls ? "ldaps" : "ldap") + "://127.0.0.1:{port}/", "-f",
        (dir / "slapd.conf").string(), "-d", "0"});
  } catch (const std::exception& e) {
    problem = e.what();
    return nullptr;
  }
}

// Runs a search and returns its status with the bytes it wrote.
DWORD Fetch(const CqemLdapRequest& request, std::string& written) {
  CqemString backing;
  CqemFile target;
  target.AttachString(&backing);
  const DWORD status = request.Search("(objectClass=*)", target);
  written.assign(reinterpret_cast<const char*>(backing.GetData() ? backing.GetData() : nullptr) ?: "",
                 backing.GetLength());
  return status;
}

void Prepare(CqemLdapRequest& request, int port, const std::string& base, bool tls = false) {
  request.m_host.Append("127.0.0.1");
  request.m_nPort = port;
  request.m_baseName.Append(base.c_str());
  request.m_bTls = tls ? 1 : 0;
}

class LdapPlain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string problem;
    const fs::path dir = MakeDirectory("slapd_plain", false, problem);
    if (!dir.empty()) s_server = StartSlapd(dir, false, problem);
    s_problem = problem;
  }
  static void TearDownTestSuite() { s_server.reset(); }
  void SetUp() override {
    if (!s_server) GTEST_SKIP() << "slapd cannot start here: " << s_problem;
  }
  static inline std::unique_ptr<LoopbackServer> s_server;
  static inline std::string s_problem;
};

}  // namespace

TEST(LdapFilter, UmlautsGetT61FormsAndEscapesCannotAddClauses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"(objectClass=*)", "(objectClass=*)"},
      {"(cn=Pr\xC3\xBC" "f)", "(|(cn=Pr\xC8" "uf)(cn=Pr\xC3\xBC" "f))"},
      {"(cn=Pr\\c3\\bcf)", "(|(cn=Pr\xC3\xBC" "f)(cn=Pr\\c3\\bcf))"},
      // Escaped "*" and ")" stay escaped in the decoded alternative.
      {"(cn=a\\2a\\29\\41)", "(|(cn=a\\2a\\29A)(cn=a\\2a\\29\\41))"},
      // A malformed escape: nothing counts as decoded.
      {"(cn=\\41\\zz)", "(cn=\\41\\zz)"},
  };
  for (const Case& c : cases) {
    const CqemString filter = CqemLdapSearchFilter(c.in);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(filter.GetData()), filter.GetLength()), c.out) << c.in;
  }
  const CqemString base = CqemLdapAlternativeBase("cn=Pr\\c3\\BCf \\C3\\96,o=x");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(base.GetData()), base.GetLength()),
            "cn=Pr\xC3\xBC" "f \xC3\x96,o=x");
}

TEST_F(LdapPlain, ReadsRevocationListsInAttributeOrder) {
  const std::string crl = AsString(ReadPkiFile(qem::testing::kCrlEmpty));
  const std::string arl = AsString(ReadPkiFile(qem::testing::kRootRsaCrl));
  struct Case {
    std::string base;
    DWORD status;
    std::string value;
  } cases[] = {
      {std::string("cn=Test CA,") + kSuffix, 0x21000001u, crl},
      {std::string("cn=Root Only,") + kSuffix, 0x21000001u, arl},
      {std::string("cn=Pr\\C3\\BCf CA,") + kSuffix, 0x21000001u, crl},
      {std::string("cn=Pr\xC3\xBC" "f CA,") + kSuffix, 0x21000001u, crl},
      {std::string("cn=Empty,") + kSuffix, 0u, ""},
      {std::string("cn=Missing,") + kSuffix, 0u, ""},
  };
  for (const Case& c : cases) {
    CqemLdapRequest request;
    Prepare(request, s_server->port(), c.base);
    std::string written;
    EXPECT_EQ(Fetch(request, written), c.status) << c.base;
    EXPECT_EQ(written, c.value) << c.base;
  }
}

TEST_F(LdapPlain, ConnectionAndSearchErrorsCarryTheLdapCode) {
  CqemLdapRequest bad;
  Prepare(bad, s_server->port(), "not a dn");
  std::string written;
  EXPECT_EQ(Fetch(bad, written), 0xC0000009u | 34u);  // invalid DN syntax
  CqemLdapRequest closed;
  Prepare(closed, 1, kSuffix);
  EXPECT_EQ(Fetch(closed, written), 0xC0000009u | 0x51u);  // server down
}

TEST(LdapTls, VerifiesTheServerCertificate) {
  std::string problem;
  const fs::path dir = MakeDirectory("slapd_tls", true, problem);
  std::unique_ptr<LoopbackServer> server;
  if (!dir.empty()) server = StartSlapd(dir, true, problem);
  if (!server) GTEST_SKIP() << "slapd cannot start here: " << problem;

  const std::string base = std::string("cn=Test CA,") + kSuffix;
  std::string written;
  CqemLdapRequest trusted;
  Prepare(trusted, server->port(), base, true);
  trusted.m_caFile.Append(PkiFile(qem::testing::kRootRsaCert).c_str());
  EXPECT_EQ(Fetch(trusted, written), 0x21000001u);
  EXPECT_EQ(written, AsString(ReadPkiFile(qem::testing::kCrlEmpty)));

  // Anchored at another root the same server is refused before anything is read.
  CqemLdapRequest untrusted;
  Prepare(untrusted, server->port(), base, true);
  untrusted.m_caFile.Append(PkiFile(qem::testing::kRootEcCert).c_str());
  written.clear();
  const DWORD status = Fetch(untrusted, written);
  EXPECT_EQ(status & 0xFFFFFF00u, 0xC0000000u) << std::hex << status;
  EXPECT_TRUE(written.empty());
}
