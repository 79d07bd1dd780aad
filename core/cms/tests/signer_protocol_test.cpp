// The signer checks as the verification protocol records them: two signers made by openssl cms,
// the second one's certificate left out of the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/protocol/xml_writer.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

// The string is wrapped without any escaping, so s must not itself contain a single quote; spaces
// in a path are fine.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

using qem::testing::ReadWholeFile;

// Every test signs afresh in SetUp and then calls RunChecks; the tests differ in whether the
// shared CqemXmlWriter is open at that moment.
class SignerProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = qem::testing::TempPath("signer_protocol");
    std::filesystem::create_directories(m_dir);
    using qem::testing::PkiFile;
    // Each -inkey belongs to the -signer before it. -nodetach embeds the data, which is where
    // m_content gets the bytes the digests are checked against. The && chain passes a failure of
    // any step on to the exit status.
    const std::string command = "cd " + Quote(m_dir) +
                                " && printf 'Los 1\\n' > data.txt && openssl cms -sign -binary "
                                "-outform DER -nodetach -in data.txt -out two.p7m -signer " +
                                Quote(PkiFile(qem::testing::kSignerCert)) + " -inkey " +
                                Quote(PkiFile(qem::testing::kSignerKey)) + " -signer " +
                                Quote(PkiFile(qem::testing::kEcSignerCert)) + " -inkey " +
                                Quote(PkiFile(qem::testing::kEcSignerKey)) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(m_document.LoadPath((m_dir + "/two.p7m").c_str()), QEM_S_OK);
    ASSERT_EQ(m_document.m_signerInfos.GetCount(), 2u);
    // Only Erika's certificate is at hand.
    auto erika = std::make_unique<CqemCertificate>();
    const std::string der = ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
    ASSERT_EQ(erika->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(erika->Decode(), 1u);
    ASSERT_EQ(m_onlyErika.Add(std::move(erika)), QEM_S_OK);
  }

  // Both checks: the digest check passes, the signature check fails for the second signer.
  void RunChecks() {
    // The digests need only the content, so both signers pass without a certificate. The signature
    // check looks for the signer's certificate in m_onlyErika, where one of the two is missing.
    EXPECT_TRUE(m_document.m_signerInfos.CheckMessageDigests(m_document.m_content));
    EXPECT_FALSE(m_document.m_signerInfos.VerifySignatures(m_document.m_content, m_onlyErika));
  }

  std::string m_dir;
  CqemSignedData m_document;
  CqemCertList m_onlyErika;
};

TEST_F(SignerProtocol, SecondSignerWithoutCertificateHasOnlyItsNumber) {
  const std::string path = m_dir + "/protocol.xml";
  // The writer is one instance for the whole process: End has to follow, or the next test would
  // find it still open.
  ASSERT_EQ(CqemXmlWriter::Instance().Start(path.c_str(), 0), QEM_S_OK);
  RunChecks();
  ASSERT_EQ(CqemXmlWriter::Instance().End(), QEM_S_OK);

  const std::string text = ReadWholeFile(path);
  // The time changes from run to run, so everything up to it is cut off. The marker is 9
  // characters long, and its last one, the indent of the first section, is put back in the
  // comparison below.
  const std::string body = text.substr(text.find("</Time>\n ") + 9);
  // The SET of signers is sorted, so Erika's place follows from the bytes.
  CqemCertificate* found = nullptr;
  const bool erikaFirst = m_onlyErika.FindByIssuerAndSerial(
                              m_document.m_signerInfos.GetSigner(0)->m_sidDer, &found) == QEM_S_OK;
  const std::string result = "  <VerificationResult>0x21000001</VerificationResult>\n";
  // Spaces count here: the closing tag is indented by two, the opening one by one, just as the
  // writer puts them out.
  auto section = [&](const char* name, int index, bool withResult) {
    return std::string(" <") + name + ">\n  <SignerInfoNumber>" + std::to_string(index) +
           "</SignerInfoNumber>\n" + (withResult ? result : "") + "  </" + name + ">\n";
  };
  // All digest sections precede the signature sections, in the order of the calls in RunChecks.
  // With Erika at 0, signature section 0 has a result and section 1 only its number.
  const std::string expected = section("SignerInfoMessageDigest", 0, true) +
                               section("SignerInfoMessageDigest", 1, true) +
                               section("SignerInfoSignature", 0, erikaFirst) +
                               section("SignerInfoSignature", 1, !erikaFirst) + " </Protocol>\n";
  EXPECT_EQ(" " + body, expected);
  EXPECT_EQ(std::system(("xmllint --noout " + Quote(path)).c_str()), 0);
}

TEST_F(SignerProtocol, WithoutProtocolTheChecksGiveTheSameResults) {
  ASSERT_FALSE(CqemXmlWriter::Instance().IsOpen());
  RunChecks();
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/protocol.xml.tmp"));
}

}  // namespace
