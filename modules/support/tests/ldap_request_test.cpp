// LDAP retrieval of revocation lists from a slapd on a loopback port, plain and over TLS.
#include "modules/support/ldap_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/file.h"
#include "modules/support/tests/slapd_fixture.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;
using qem::testing::ReadPkiFile;
using slapdtest::AsString;
using slapdtest::kSuffix;
using slapdtest::MakeDirectory;
using slapdtest::StartSlapd;

// Runs a search and returns its status with the bytes it wrote.
DWORD Fetch(const CqemLdapRequest& request, std::string& written) {
  // The search writes into this string through the file object, so no file on disk is involved.
  CqemString backing;
  CqemFile target;
  target.AttachString(&backing);
  const DWORD status = request.Search("(objectClass=*)", target);
  // The inner choice can yield a null pointer, which "?:" (a GNU extension) replaces with "",
  // because a string must not be assigned from null. Assigning also discards what an earlier
  // search left in written, so one string can serve several calls.
  written.assign(
      reinterpret_cast<const char*>(backing.GetData() ? backing.GetData() : nullptr) ?: "",
      backing.GetLength());
  return status;
}

// Expects a new request object: Append adds to the existing text, so a second call on the same
// request would join the two host names.
void Prepare(CqemLdapRequest& request, int port, const std::string& base, bool tls = false) {
  request.m_host.Append("127.0.0.1");
  request.m_nPort = port;
  request.m_baseName.Append(base.c_str());
  request.m_bTls = tls ? 1 : 0;
}

class LdapPlain : public ::testing::Test {
 protected:
  // One slapd serves all tests of the suite, which only read from it. If it cannot start, s_server
  // stays empty and s_problem keeps the reason for the skip message.
  static void SetUpTestSuite() {
    std::string problem;
    s_server = slapdtest::StartLoadedSlapd("slapd_plain", false, problem);
    s_problem = problem;
  }
  static void TearDownTestSuite() { s_server.reset(); }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests can use s_server without
    // checking it.
    if (!s_server) GTEST_SKIP() << "slapd cannot start here: " << s_problem;
  }
  static inline std::unique_ptr<LoopbackServer> s_server;
  static inline std::string s_problem;
};

}  // namespace

TEST(LdapFilter, UmlautsGetT61FormsAndEscapesCannotAddClauses) {
  // A filter with decodable escapes or umlauts becomes an "or" of two forms. UTF-8 C3 BC (u with
  // diaeresis) turns into T.61 C8 followed by "u", the accent before its letter. The literals are
  // split before "f" because the compiler would read it as another hexadecimal digit.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"(objectClass=*)", "(objectClass=*)"},
      {"(cn=Pr\xC3\xBC"
       "f)",
       "(|(cn=Pr\xC8"
       "uf)(cn=Pr\xC3\xBC"
       "f))"},
      {"(cn=Pr\\c3\\bcf)",
       "(|(cn=Pr\xC3\xBC"
       "f)(cn=Pr\\c3\\bcf))"},
      // Escaped "*" and ")" stay escaped in the decoded alternative.
      {"(cn=a\\2a\\29\\41)", "(|(cn=a\\2a\\29A)(cn=a\\2a\\29\\41))"},
      // A malformed escape: nothing counts as decoded.
      {"(cn=\\41\\zz)", "(cn=\\41\\zz)"},
  };
  for (const Case& c : cases) {
    const CqemString filter = CqemLdapSearchFilter(c.in);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(filter.GetData()), filter.GetLength()),
              c.out)
        << c.in;
  }
  // The search base gets a single decoded form, in UTF-8 and without a T.61 variant. The
  // hexadecimal digits may be in either case.
  const CqemString base = CqemLdapAlternativeBase("cn=Pr\\c3\\BCf \\C3\\96,o=x");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(base.GetData()), base.GetLength()),
            "cn=Pr\xC3\xBC"
            "f \xC3\x96,o=x");
}

TEST_F(LdapPlain, ReadsRevocationListsInAttributeOrder) {
  const std::string crl = AsString(ReadPkiFile(qem::testing::kCrlEmpty));
  const std::string arl = AsString(ReadPkiFile(qem::testing::kRootRsaCrl));
  // Status 0x21000001 goes with a value that was written, and 0 with none. An entry without a list
  // and an entry that does not exist both give 0, so a caller cannot tell them apart. The two
  // spellings of the umlaut name, escaped and raw UTF-8, must reach the same entry.
  struct Case {
    std::string base;
    DWORD status;
    std::string value;
  } cases[] = {
      {std::string("cn=Test CA,") + kSuffix, 0x21000001u, crl},
      {std::string("cn=Root Only,") + kSuffix, 0x21000001u, arl},
      {std::string("cn=Pr\\C3\\BCf CA,") + kSuffix, 0x21000001u, crl},
      {std::string("cn=Pr\xC3\xBC"
                   "f CA,") +
           kSuffix,
       0x21000001u, crl},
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
  // The LDAP result code is combined by "or" into the low byte: 0xC0000009 with 34 (0x22) gives
  // 0xC000002B.
  EXPECT_EQ(Fetch(bad, written), 0xC0000009u | 34u);  // invalid DN syntax
  CqemLdapRequest closed;
  Prepare(closed, 1, kSuffix);
  // Here 0x51 shares a bit with the 9, so the status is 0xC0000059 and subtracting the base value
  // would not give the code back.
  EXPECT_EQ(Fetch(closed, written), 0xC0000009u | 0x51u);  // server down
}

TEST(LdapTls, VerifiesTheServerCertificate) {
  std::string problem;
  const fs::path dir = MakeDirectory("slapd_tls", true, problem);
  std::unique_ptr<LoopbackServer> server;
  // A failed setup returns an empty path and leaves server null, so the single skip below covers
  // both steps.
  if (!dir.empty()) server = StartSlapd(dir, true, problem);
  if (!server) GTEST_SKIP() << "slapd cannot start here: " << problem;

  const std::string base = std::string("cn=Test CA,") + kSuffix;
  std::string written;
  CqemLdapRequest trusted;
  Prepare(trusted, server->port(), base, true);
  // The server certificate has to chain to this root. The second request differs from this one
  // only in its root file.
  trusted.m_caFile.Append(PkiFile(qem::testing::kRootRsaCert).c_str());
  EXPECT_EQ(Fetch(trusted, written), 0x21000001u);
  EXPECT_EQ(written, AsString(ReadPkiFile(qem::testing::kCrlEmpty)));

  // Anchored at another root the same server is refused before anything is read.
  CqemLdapRequest untrusted;
  Prepare(untrusted, server->port(), base, true);
  untrusted.m_caFile.Append(PkiFile(qem::testing::kRootEcCert).c_str());
  written.clear();
  const DWORD status = Fetch(untrusted, written);
  // Only the upper 24 bits are compared, which leaves the LDAP code in the low byte open; it is
  // printed in hexadecimal if the check fails.
  EXPECT_EQ(status & 0xFFFFFF00u, 0xC0000000u) << std::hex << status;
  EXPECT_TRUE(written.empty());
}
