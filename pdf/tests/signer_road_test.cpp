// The signer of a signature found through the staged road: job objects of Quillbox.Job1 reach
// the kernel host, whose certificate choice the dialog script confirms, and whose card report
// lists the soft token's key (erika.p12). The certificate found fills the empty signer
// variables; a prepared signature carries the signer's name and is valid in pdfsig.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/staged_road.h"
#include "pdf/document/document.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempFolder;

constexpr char kErika[] = "Erika Mustermann";

// One road for the program: the kernel's start and the soft token's key take most of the time.
// Option 3 lets the kernel's certificate choice take a single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

class PdfSignerRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string(),
                                          std::vector<std::pair<DWORD, DWORD>>{
                                              {kOptionTakeSingleCertificate, 1}});
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::string s_container;
};

std::string SignerSerial() {
  const auto printed = RunCommand({"openssl", "x509", "-noout", "-serial", "-inform", "DER", "-in",
                                   qem::testing::PkiFile(qem::testing::kSignerCertDer)});
  std::string serial = printed.output.substr(printed.output.find('=') + 1);
  while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r')) serial.pop_back();
  return serial;
}

// The kernel's choice (job 0x3001) offers the staged soft token's one signing certificate and
// takes it: the signer is Erika, the empty variables are filled and the caller's stay.
TEST_F(PdfSignerRoad, TheKernelsChoiceTakesTheSoftTokensCertificate) {
  CPDFDoc doc;
  doc.SetProperty("ISSUER", "Set by the caller");
  EXPECT_EQ(doc.ChooseSigner(), kErika);
  ASSERT_NE(doc.GetSignerCertificate(), nullptr);
  EXPECT_EQ(doc.GetTokenName(), s_container);
  EXPECT_EQ(doc.GetProperty("ISSUER"), "Set by the caller");
  EXPECT_EQ(doc.GetProperty("SIGNERNAME"), kErika);
}

// The certificate found by its container fills the empty signer variables, the caller's stay.
TEST_F(PdfSignerRoad, TokenLookupFillsTheEmptySignerVariablesAndKeepsTheCallers) {
  CPDFDoc doc;
  doc.SetProperty("ISSUER", "Set by the caller");
  doc.SelectSignerByToken(s_container);
  EXPECT_EQ(doc.ChooseSigner(), kErika);
  EXPECT_EQ(doc.GetTokenName(), s_container);
  ASSERT_NE(doc.GetSignerCertificate(), nullptr);
  EXPECT_EQ(doc.GetProperty("SIGNERNAME"), kErika);
  EXPECT_EQ(doc.GetProperty("SERIAL"), SignerSerial());
  EXPECT_EQ(doc.GetProperty("ISSUER"), "Set by the caller");
  EXPECT_NE(doc.GetProperty("CERTDESCR").find(kErika), std::string::npos) << doc.GetProperty("CERTDESCR");
  EXPECT_EQ(doc.GetProperty("EMAIL"), "") << "the certificate has no e-mail address";
}

TEST_F(PdfSignerRoad, TokenLookupFindsTheSignerOnlyByItsContainer) {
  struct Lookup {
    std::string token, signer;
  };
  const Lookup lookups[] = {{s_container, kErika}, {"no such container", ""}, {"", ""}};
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.token);
    CPDFDoc doc;
    doc.SetSignerName("stale");
    doc.SelectSignerByToken(lookup.token);
    EXPECT_EQ(doc.GetProperty("SIGNERNAME"), lookup.signer);
    EXPECT_EQ(doc.GetTokenName(), lookup.token);
    EXPECT_EQ(doc.GetSignerCertificate() != nullptr, !lookup.signer.empty());
  }
}

// The signer found through the road: the signature names it and is valid.
TEST_F(PdfSignerRoad, PreparedSignatureCarriesTheChosenSigner) {
  TempFolder folder("signer-road");
  TempFolder work("signer-road-work");
  const std::string input = folder.File("in.pdf");
  qem::testing::WriteWholeFile(
      input, qem::pdf::test::ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
  const std::string base = folder.File("B");
  {
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(input.c_str()));
    doc.SetTempDir(work.path().c_str());
    doc.SetProperty("SIG_CREATION_MODE", "1");
    doc.SetProperty("SIG_TEMPLATE_FILE", (work.path() / "none.cfg").c_str());
    doc.SelectSignerByToken(s_container);
    ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
  }
  const auto signing = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", base + ".tmp", "-outform", "DER",
                                   "-out", base + ".tmp.p7s", "-signer", qem::testing::PkiFile(qem::testing::kSignerCert),
                                   "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
  ASSERT_EQ(signing.exitCode, 0) << signing.output;
  CPDFDoc embedding;
  embedding.SetTempDir(work.path().c_str());
  ASSERT_EQ(embedding.EmbedSignature(base.c_str(), folder.File("signed.pdf").c_str()), 0);
  const auto verified = RunCommand({"pdfsig", folder.File("signed.pdf")});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
  EXPECT_NE(verified.output.find(std::string("Signer full Distinguished Name")), std::string::npos) << verified.output;
  const std::string bytes = qem::testing::ReadFileOrEmpty(folder.File("signed.pdf"));
  // /Name as a hex string of "Erika Mustermann".
  EXPECT_NE(bytes.find("/Name <4572696b61204d75737465726d616e6e>"), std::string::npos) << "the signature names its signer";
}

}  // namespace
