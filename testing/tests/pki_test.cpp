// Checks the generated test PKI against the openssl command line.
#include "testing/pki/test_pki.h"

#include "testing/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

CommandResult Openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  return RunCommand(args);
}

bool Contains(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

TEST(TestPki, HeaderNamesAndManifestMatchTheFiles) {
  const std::string_view kNamed[] = {kRootRsaCert,
                                     kRootRsaCertDer,
                                     kRootRsaKey,
                                     kRootEcCert,
                                     kRootEcCertDer,
                                     kRootEcKey,
                                     kIntermediateCert,
                                     kIntermediateCertDer,
                                     kIntermediateKey,
                                     kRsaChain,
                                     kSignerCert,
                                     kSignerCertDer,
                                     kSignerKey,
                                     kSignerP12,
                                     kRevokedSignerCert,
                                     kRevokedSignerCertDer,
                                     kRevokedSignerKey,
                                     kEcSignerCert,
                                     kEcSignerCertDer,
                                     kEcSignerKey,
                                     kTsaCert,
                                     kTsaCertDer,
                                     kTsaKey,
                                     kOcspCert,
                                     kOcspCertDer,
                                     kOcspKey,
                                     kCrlEmpty,
                                     kCrlEmptyPem,
                                     kCrlRevoked,
                                     kCrlRevokedPem,
                                     kCrlLarge,
                                     kRootRsaCrl,
                                     kRootRsaCrlPem,
                                     kIntermediateIndex,
                                     kOcspRequestGood,
                                     kOcspResponseGood,
                                     kOcspRequestRevoked,
                                     kOcspResponseRevoked,
                                     kTsData,
                                     kTsQuery,
                                     kTsReply,
                                     kTsToken,
                                     kCmsData,
                                     kCmsAttached,
                                     kCmsDetached,
                                     kCmsStreamed,
                                     kBadCertTruncated,
                                     kBadCertTag,
                                     kBadCrlLength,
                                     kPinFile,
                                     kManifest};
  for (const auto name : kNamed) {
    SCOPED_TRACE(name);
    std::error_code ec;
    EXPECT_GT(fs::file_size(PkiFile(name), ec), 0u);
  }

  std::ifstream manifest(PkiFile(kManifest));
  ASSERT_TRUE(manifest) << PkiFile(kManifest);
  int listed = 0;
  for (std::string line; std::getline(manifest, line); ++listed) {
    const std::string file = line.substr(0, line.find('\t'));
    EXPECT_TRUE(fs::exists(PkiFile(file))) << file;
  }
  EXPECT_GE(listed, 30);
  EXPECT_FALSE(TestPin().empty());
}

TEST(TestPki, CertificatesChainToTheirRoots) {
  struct Case {
    std::string_view cert;
    std::string_view root;
  };
  const Case kCases[] = {
      {kSignerCert, kRootRsaCert}, {kRevokedSignerCert, kRootRsaCert}, {kTsaCert, kRootRsaCert},
      {kOcspCert, kRootRsaCert},   {kIntermediateCert, kRootRsaCert},  {kEcSignerCert, kRootEcCert},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cert);
    const auto result = Openssl({"verify", "-x509_strict", "-CAfile", PkiFile(c.root), "-untrusted",
                                 PkiFile(kIntermediateCert), PkiFile(c.cert)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
  // The EC signer must not chain to the RSA root.
  const auto wrongRoot =
      Openssl({"verify", "-CAfile", PkiFile(kRootRsaCert), PkiFile(kEcSignerCert)});
  EXPECT_NE(wrongRoot.exitCode, 0);

  const auto text =
      Openssl({"x509", "-in", PkiFile(kSignerCert), "-noout", "-text", "-dates", "-serial"});
  EXPECT_NE(text.output.find("notBefore=Jan  1 00:00:00 2024 GMT"), std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("notAfter=Jan  1 00:00:00 2040 GMT"), std::string::npos);
  EXPECT_NE(text.output.find("serial=3001"), std::string::npos);
  EXPECT_NE(text.output.find("X509v3 Key Usage: critical\n                Non Repudiation\n"),
            std::string::npos);
  EXPECT_NE(text.output.find("Policy: 2.999.1.1"), std::string::npos);
  // qcStatements: extnID, OCTET STRING { SEQUENCE { SEQUENCE { QcCompliance }, SEQUENCE { QcSSCD } } }
  const std::vector<unsigned char> kQcStatements = {
      0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x03, 0x04, 0x16,
      0x30, 0x14, 0x30, 0x08, 0x06, 0x06, 0x04, 0x00, 0x8E, 0x46, 0x01, 0x01,
      0x30, 0x08, 0x06, 0x06, 0x04, 0x00, 0x8E, 0x46, 0x01, 0x04};
  EXPECT_TRUE(Contains(ReadPkiFile(kSignerCertDer), kQcStatements));

  // Each certificate names the list of its issuer: CA 1 the root's, the signer CA 1's.
  const struct {
    std::string_view cert;
    const char* list;
  } kLists[] = {{kIntermediateCert, "/rsa.crl"}, {kSignerCert, "/ca1.crl"}};
  for (const auto& l : kLists) {
    const auto points = Openssl({"x509", "-in", PkiFile(l.cert), "-noout", "-ext", "crlDistributionPoints"});
    EXPECT_NE(points.output.find(l.list), std::string::npos) << l.cert << ": " << points.output;
  }
}

TEST(TestPki, CrlsRevokeMaxOnly) {
  struct Case {
    std::string_view crl;
    std::string_view cert;
    bool revoked;
  };
  const Case kCases[] = {
      {kCrlRevokedPem, kRevokedSignerCert, true},
      {kCrlRevokedPem, kSignerCert, false},
      {kCrlEmptyPem, kRevokedSignerCert, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.crl) + " " + std::string(c.cert));
    const auto result =
        Openssl({"verify", "-crl_check", "-CAfile", PkiFile(kRootRsaCert), "-untrusted",
                 PkiFile(kIntermediateCert), "-CRLfile", PkiFile(c.crl), PkiFile(c.cert)});
    EXPECT_EQ(result.exitCode != 0, c.revoked) << result.output;
    if (c.revoked) {
      EXPECT_NE(result.output.find("certificate revoked"), std::string::npos) << result.output;
    }
  }
  // The whole chain against both CRLs: the root's list covers the intermediate.
  const auto chain =
      Openssl({"verify", "-crl_check_all", "-CAfile", PkiFile(kRootRsaCert), "-untrusted",
               PkiFile(kIntermediateCert), "-CRLfile", PkiFile(kRootRsaCrlPem), "-CRLfile",
               PkiFile(kCrlEmptyPem), PkiFile(kSignerCert)});
  EXPECT_EQ(chain.exitCode, 0) << chain.output;

  const auto revoked =
      Openssl({"crl", "-inform", "DER", "-in", PkiFile(kCrlRevoked), "-noout", "-text"});
  EXPECT_NE(
      revoked.output.find("Serial Number: 3002\n        Revocation Date: Jun  1 00:00:00 2024 GMT"),
      std::string::npos)
      << revoked.output;
  EXPECT_NE(revoked.output.find("Key Compromise"), std::string::npos);
  const auto large = Openssl({"crl", "-inform", "DER", "-in", PkiFile(kCrlLarge), "-noout", "-text",
                              "-CAfile", PkiFile(kIntermediateCert)});
  EXPECT_EQ(large.exitCode, 0);
  EXPECT_EQ(CountOf(large.output, "Serial Number:"), 10000u);
  EXPECT_NE(large.output.find("verify OK"), std::string::npos);
}

TEST(TestPki, SignedDataVerifies) {
  const auto attached = Openssl({"cms", "-verify", "-inform", "DER", "-in", PkiFile(kCmsAttached),
                                 "-CAfile", PkiFile(kRootRsaCert), "-out", "-"});
  EXPECT_EQ(attached.exitCode, 0) << attached.output;
  EXPECT_NE(attached.output.find("signed by Erika Mustermann"), std::string::npos);
  const auto detached = Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 PkiFile(kCmsDetached), "-content", PkiFile(kCmsData), "-CAfile",
                                 PkiFile(kRootRsaCert), "-out", "/dev/null"});
  EXPECT_EQ(detached.exitCode, 0) << detached.output;
  const auto streamed = Openssl({"cms", "-verify", "-inform", "DER", "-in", PkiFile(kCmsStreamed),
                                 "-CAfile", PkiFile(kRootRsaCert), "-out", "/dev/null"});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.output;
  const auto ber = ReadPkiFile(kCmsStreamed);
  ASSERT_GE(ber.size(), 2u);
  EXPECT_EQ(ber[0], 0x30);
  EXPECT_EQ(ber[1], 0x80) << "outer length should be indefinite";

  const auto reply =
      Openssl({"ts", "-verify", "-data", PkiFile(kTsData), "-in", PkiFile(kTsReply), "-CAfile",
               PkiFile(kRootRsaCert), "-untrusted", PkiFile(kIntermediateCert)});
  EXPECT_EQ(reply.exitCode, 0) << reply.output;
  EXPECT_NE(reply.output.find("Verification: OK"), std::string::npos);
  const auto token = Openssl({"ts", "-verify", "-queryfile", PkiFile(kTsQuery), "-in",
                              PkiFile(kTsToken), "-token_in", "-CAfile", PkiFile(kRootRsaCert),
                              "-untrusted", PkiFile(kIntermediateCert)});
  EXPECT_EQ(token.exitCode, 0) << token.output;
}

TEST(TestPki, OcspResponsesVerifyWithTheirStatus) {
  struct Case {
    std::string_view response;
    std::string_view cert;
    std::string_view status;
  };
  const Case kCases[] = {
      {kOcspResponseGood, kSignerCert, ": good"},
      {kOcspResponseRevoked, kRevokedSignerCert, ": revoked"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.response);
    const auto result =
        Openssl({"ocsp", "-respin", PkiFile(c.response), "-CAfile", PkiFile(kRootRsaCert),
                 "-verify_other", PkiFile(kIntermediateCert), "-issuer", PkiFile(kIntermediateCert),
                 "-cert", PkiFile(c.cert), "-no_nonce"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Response verify OK"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(std::string(c.cert) + std::string(c.status)), std::string::npos)
        << result.output;
  }
}

TEST(TestPki, SoftTokenOpensWithThePinOnly) {
  struct Case {
    std::string pin;
    bool opens;
  };
  const Case kCases[] = {{TestPin(), true}, {"654321", false}, {"", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pin);
    // Through the environment, as a PIN never goes on a command line.
    ASSERT_EQ(setenv("QEM_TEST_P12_PIN", c.pin.c_str(), 1), 0);
    const auto result = Openssl({"pkcs12", "-in", PkiFile(kSignerP12), "-passin",
                                 "env:QEM_TEST_P12_PIN", "-nodes", "-info"});
    EXPECT_EQ(result.exitCode == 0, c.opens) << result.output;
    if (c.opens) {
      EXPECT_EQ(CountOf(result.output, "-----BEGIN CERTIFICATE-----"), 3u);
      EXPECT_EQ(CountOf(result.output, "-----BEGIN PRIVATE KEY-----"), 1u);
    }
  }
  unsetenv("QEM_TEST_P12_PIN");
}

TEST(TestPki, MalformedFilesFailToParse) {
  struct Case {
    std::string_view file;
    std::string_view command;
    bool berBroken;  // false: well-formed BER of the wrong type
  };
  const Case kCases[] = {
      {kBadCertTruncated, "x509", true},  // half a certificate
      {kBadCertTag, "x509", false},       // SET where the SEQUENCE belongs
      {kBadCrlLength, "crl", true},       // length runs past the end
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_NE(Openssl({std::string(c.command), "-inform", "DER", "-in", PkiFile(c.file), "-noout"})
                  .exitCode,
              0);
    EXPECT_EQ(Openssl({"asn1parse", "-inform", "DER", "-in", PkiFile(c.file)}).exitCode != 0,
              c.berBroken);
  }
  // The sources of the malformed files parse, so the damage is what fails.
  EXPECT_EQ(Openssl({"x509", "-inform", "DER", "-in", PkiFile(kSignerCertDer), "-noout"}).exitCode,
            0);
  EXPECT_EQ(Openssl({"crl", "-inform", "DER", "-in", PkiFile(kCrlRevoked), "-noout"}).exitCode, 0);
}

}  // namespace
}  // namespace qem::testing
