// The transport's gates: an untrusted chain, a foreign host name, a plain-http address and a TLS
// context without roots fail the request before the service sees it; a download into a device that cannot be written
// reports -1.
#include <QFile>

#include <gtest/gtest.h>

#include "tender/signer/service/tests/lerf_service_fixture.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/service/lerf_workers.h"
#include "testing/command.h"

namespace {

using lerf_test::LerfServiceFixture;
using lerf_test::PkiFile;

// A certificate for another host, issued by the test PKI's intermediate.
std::pair<std::string, std::string> ForeignHostCertificate(const qem::testing::TempFolder& folder) {
  const std::string key = folder.File("other.key"), request = folder.File("other.csr"),
                    cert = folder.File("other.pem"), ext = folder.File("other.ext");
  qem::testing::WriteWholeFile(ext, "subjectAltName=DNS:other.invalid\nextendedKeyUsage=serverAuth\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", "/CN=other.invalid",
            "-out", request},
           {"openssl", "x509", "-req", "-in", request, "-CA", PkiFile(qem::testing::kIntermediateCert), "-CAkey",
            PkiFile(qem::testing::kIntermediateKey), "-CAcreateserial", "-days", "30", "-extfile", ext, "-out",
            cert}}) {
    const auto result = qem::testing::RunCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
  return {cert, key};
}

TEST(LerfTransport, RefusedConnectionsSendNothing) {
  qem::testing::TempFolder certs("lerf_foreign_cert");
  const auto [foreignCert, foreignKey] = ForeignHostCertificate(certs);
  struct Case {
    const char* name;
    lerf_test::LerfServiceOptions service;
    std::string_view trustedRoot;
    std::string scheme;
    const char* reason;
  };
  const Case cases[] = {
      {"unknown CA", {}, qem::testing::kRootEcCert, "https", "SSL"},
      {"wrong host name", {.cert = foreignCert, .key = foreignKey}, qem::testing::kRootRsaCert, "https", "host name mismatch"},
      {"plain http", {}, qem::testing::kRootRsaCert, "http", "must be an https address"},
      {"no CA file", {}, "no_such_roots.pem", "https", "TLS could not be set up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LerfServiceFixture service(std::string("refused_") + c.scheme + std::to_string(&c - cases), c.service);
    lerf_test::TrustTestRoots(c.trustedRoot);
    tenmark::setLerfEntryPoint(service.entryPoint(c.scheme));
    tenmark::LoginThread login;
    login.setCredentials(lerf_test::kUser, lerf_test::kPassword);
    login.runRequest();
    EXPECT_NE(login.resultCode(), 0);
    EXPECT_FALSE(login.faultString().isEmpty());
    EXPECT_TRUE((login.faultString() + login.errorText()).contains(QLatin1String(c.reason)))
        << (login.faultString() + " / " + login.errorText()).toStdString();
    EXPECT_FALSE(login.faultCode().isEmpty());
    EXPECT_TRUE(tenmark::lerfSessionId().isNull());
    EXPECT_TRUE(service.requests().empty());
  }
}

TEST(LerfTransport, TrustedServiceLogsInAndGetFileIntoAnUnwritableDeviceReportsMinusOne) {
  LerfServiceFixture service("unwritable");
  tenmark::LoginThread login;
  login.setCredentials(lerf_test::kUser, lerf_test::kPassword);
  login.runRequest();
  ASSERT_EQ(login.resultCode(), 0) << login.faultString().toStdString();
  EXPECT_EQ(tenmark::lerfSessionId(), QStringLiteral("session-1"));

  QFile target(QString::fromStdString(qem::testing::TempPath("no/such/folder/NEW_42.tenmark")));
  tenmark::GetFileThread getFile;
  getFile.setRequest(QStringLiteral("NEW_42"), &target);
  getFile.runRequest();
  EXPECT_EQ(getFile.resultCode(), -1);
  EXPECT_EQ(getFile.faultCode(), QString()) << "the call itself succeeded";
  EXPECT_EQ(getFile.filename(), QStringLiteral("NEW_42.tenmark"));
}

}  // namespace
