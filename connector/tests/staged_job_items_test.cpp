// The SDK's jobs as a program drives them through the staged connector: every item the
// connector's job table names for a job is taken on it; 0x2006 with a key container signs without
// the certificate choice and openssl cms verifies what it gives; 0x2001 refuses input no card
// can sign before any dialog, and signs a DigestInfo after the confirmation. Dialogs are
// answered by the road's script, whose answers the kernel host writes to its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "connector/connection/job_table.h"
#include "connector/tests/staged_road.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kOk = 0x21000001u, kParameterError = 0xE100FFFCu;
constexpr DWORD kSignDigest = 0x2001, kSignData = 0x2006;
constexpr DWORD kItemInputData = 0x800010C0u, kItemOutput = 0x800010D0u, kItemContainer = 0x80001310u,
                kItemFormat = 0x80001090u, kItemFileKind = 0x80001070u, kItemFlags = 0x80001060u;
constexpr LONG kAttached = 0;
// The certificate choice's dialog, and the script's lines about a dialog it met (answered, or
// rejected for want of a fitting answer).
constexpr char kChoiceDialog[] = "dialog 'dialog240'";
constexpr char kScriptLine[] = "dialog script: ", kDialogMark[] = "dialog '";

std::string Base64(const std::string& bytes) {
  const std::string in = qem::testing::TempPath("b64.bin");
  qem::testing::WriteWholeFile(in, bytes);
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", in}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string Unbase64(const std::string& text) {
  const std::string in = qem::testing::TempPath("unb64.txt");
  qem::testing::WriteWholeFile(in, text);
  (void)RunCommand({"openssl", "base64", "-d", "-A", "-in", in, "-out", in + ".bin"});
  return qem::testing::ReadWholeFile(in + ".bin");
}

// Lines of the text that contain the mark.
std::vector<std::string> LinesWith(const std::string& text, const std::string& mark) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(mark) != std::string::npos) found.push_back(line);
  return found;
}

class StagedJobItems : public ::testing::Test {
 protected:
  // No option 3: a certificate choice would show its dialog.
  static void SetUpTestSuite() {
    s_runDir = (qem::testing::TestTempDir() / "items-road").string();
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), s_runDir);
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  // The dialogs the kernel host met so far, as its script logged them.
  static std::vector<std::string> AnsweredDialogs() {
    std::vector<std::string> dialogs;
    for (const std::string& line :
         LinesWith(qem::testing::ReadWholeFile(s_runDir + "/runtime/quillbox/qemSEMx.log"), kScriptLine))
      if (line.find(kDialogMark) != std::string::npos) dialogs.push_back(line);
    return dialogs;
  }
  // The dialogs met since `before` were logged.
  static std::vector<std::string> AnsweredSince(std::size_t before) {
    std::vector<std::string> all = AnsweredDialogs();
    return before < all.size() ? std::vector<std::string>(all.begin() + before, all.end())
                               : std::vector<std::string>{};
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  static inline std::string s_runDir, s_container;
  static inline std::unique_ptr<StagedRoad> s_road;
};

// A value of the item's kind: a number for the format, file kind and flags; for the
// authentication digest of 0x200F its 36 bytes; else Base64 text.
StagedRoad::Value ValueFor(DWORD job, DWORD item) {
  constexpr DWORD kSignDigestAuth = 0x200F;
  if (item == kItemFormat || item == kItemFileKind || item == kItemFlags) return LONG{0};
  if (job == kSignDigestAuth && item == kItemInputData) return Base64(std::string(36, '\x24'));
  return std::string("UXVpbGxib3g=");
}

// Every job of the connector's table with every item its row names (its own list and the
// groups it takes, the verification report's and the recipients'): each pair, set alone on a
// freshly opened job, is taken.
TEST_F(StagedJobItems, EveryItemTheTableNamesIsTakenOnItsJob) {
  std::size_t pairs = 0;
  for (const CqemConnectorJobRow& row : CqemConnectorJobRows()) {
    std::vector<DWORD> items(row.items.begin(), row.items.end());
    const auto addFromGroups = [&](DWORD first, DWORD last) {
      for (DWORD id = first; row.itemSets && id <= last; ++id)
        if (CqemConnectorJobItem(row.dwId, id) && std::find(items.begin(), items.end(), id) == items.end())
          items.push_back(id);
    };
    addFromGroups(0x80008000u, 0x800082FFu);
    addFromGroups(0x80000010u, 0x8000001Fu);
    for (const DWORD item : items) {
      SCOPED_TRACE(::testing::Message() << std::hex << "job 0x" << row.dwId << ", item 0x" << item);
      EXPECT_EQ(s_road->Set(row.dwId, item, ValueFor(row.dwId, item)), kOk);
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 100u) << "the table's items were not all walked";
}

// 0x2006 with the soft token's container: no certificate choice (which the same job shows
// without one), the signing as SignFile does it (its dialogs answered by the script), an
// attached SignedData that openssl cms verifies with the data inside, and a PDF that pdfsig
// finds valid.
TEST_F(StagedJobItems, SignDataWithAContainerSignsWithoutTheCertificateChoice) {
  const std::string data = "Angebot Los 7: 12.500,00 EUR\n";
  const std::size_t before = AnsweredDialogs().size();
  std::string signature;
  ASSERT_EQ(s_road->Run(kSignData, {{kItemContainer, s_container}, {kItemInputData, Base64(data)},
                                    {kItemFormat, kAttached}},
                        [&] {
                          for (int i = 0; i < 1000; ++i) {
                            const std::string piece = s_road->Item(kItemOutput);
                            if (piece.empty()) break;
                            signature += Unbase64(piece);
                          }
                        }),
            kOk);
  const std::vector<std::string> answered = AnsweredSince(before);
  EXPECT_FALSE(answered.empty()) << "the signing was not confirmed in its dialog";
  EXPECT_TRUE(LinesWith(Joined(answered), kChoiceDialog).empty()) << Joined(answered);
  const std::string p7m = qem::testing::TempPath("signed-data.p7m");
  const std::string content = qem::testing::TempPath("signed-data.txt");
  qem::testing::WriteWholeFile(p7m, signature);
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7m,
                                    "-noverify", "-out", content});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(content), data);
  const auto signer = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", p7m});
  EXPECT_NE(signer.output.find("Erika"), std::string::npos) << signer.output;

  // A PDF the same way: its signer's name from the container's certificate, valid in pdfsig.
  const std::size_t beforePdf = AnsweredDialogs().size();
  std::string signedPdf;
  constexpr LONG kPdfFormat = 16;
  ASSERT_EQ(s_road->Run(kSignData, {{kItemContainer, s_container},
                                    {kItemInputData, Base64(qem::testing::OnePagePdf())},
                                    {kItemFormat, kPdfFormat}},
                        [&] {
                          for (int i = 0; i < 1000; ++i) {
                            const std::string piece = s_road->Item(kItemOutput);
                            if (piece.empty()) break;
                            signedPdf += Unbase64(piece);
                          }
                        }),
            kOk);
  EXPECT_TRUE(LinesWith(Joined(AnsweredSince(beforePdf)), kChoiceDialog).empty())
      << Joined(AnsweredSince(beforePdf));
  const std::string pdf = qem::testing::TempPath("signed-data.pdf");
  qem::testing::WriteWholeFile(pdf, signedPdf);
  const auto checked = RunCommand({"pdfsig", pdf});
  EXPECT_NE(checked.output.find("Signature is Valid."), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("Erika Mustermann"), std::string::npos) << checked.output;

  // Without a container the same job shows the certificate choice first.
  const std::size_t chosen = AnsweredDialogs().size();
  (void)s_road->Run(kSignData, {{kItemInputData, Base64(data)}, {kItemFormat, kAttached}});
  EXPECT_FALSE(LinesWith(Joined(AnsweredSince(chosen)), kChoiceDialog).empty())
      << Joined(AnsweredSince(chosen));
}

// 0x2101 on a detached signature of 0x2006 with the SHA-1 DigestInfos of the data and of the
// signature: the kernel's verification with the right ones, 0xE100F003 (the shown data is not
// what is verified) when either names other bytes; the signature may come before the data.
TEST_F(StagedJobItems, VerifyReportChecksTheGivenDigestsFirst) {
  constexpr DWORD kVerifyReport = 0x2101, kItemSignature = 0x80001051u, kItemSignatureDigest = 0x80001052u,
                  kItemDataDigest = 0x80001610u, kDocumentChanged = 0xE100F003u;
  constexpr LONG kDetached = 1;
  const std::string data = "Nachtrag 3 zum Angebot\n";
  std::string signature;
  ASSERT_EQ(s_road->Run(kSignData, {{kItemContainer, s_container}, {kItemInputData, Base64(data)},
                                    {kItemFormat, kDetached}},
                        [&] {
                          for (int i = 0; i < 1000; ++i) {
                            const std::string piece = s_road->Item(kItemOutput);
                            if (piece.empty()) break;
                            signature += Unbase64(piece);
                          }
                        }),
            kOk);
  const auto sha1Info = [](const std::string& bytes) {
    const std::string in = qem::testing::TempPath("sha1-in.bin"), out = qem::testing::TempPath("sha1.bin");
    qem::testing::WriteWholeFile(in, bytes);
    EXPECT_EQ(RunCommand({"openssl", "dgst", "-sha1", "-binary", "-out", out, in}).exitCode, 0);
    return Base64(std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15) +
                  qem::testing::ReadWholeFile(out));
  };
  const struct {
    const char* name;
    std::string dataDigest, signatureDigest;
    bool changed;
  } kCases[] = {
      {"both digests right", sha1Info(data), sha1Info(signature), false},
      {"the data's digest of other bytes", sha1Info(data + "x"), sha1Info(signature), true},
      {"the signature's digest of other bytes", sha1Info(data), sha1Info(signature + "x"), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DWORD verified = s_road->Run(kVerifyReport, {{kItemSignature, Base64(signature)},
                                                       {kItemInputData, Base64(data)},
                                                       {kItemDataDigest, c.dataDigest},
                                                       {kItemSignatureDigest, c.signatureDigest}});
    if (c.changed) {
      EXPECT_EQ(verified, kDocumentChanged) << std::hex << verified;
    } else {
      EXPECT_NE(verified, kDocumentChanged);
      EXPECT_NE(verified >> 28, 0xEu) << std::hex << verified;
    }
  }
}

// 0x2001 refuses, with the parameter error and no dialog, input that no card can sign; a SHA-256
// DigestInfo is signed after the confirmation, and openssl pkeyutl verifies the signature
// against the soft token's certificate.
TEST_F(StagedJobItems, SignDigestRefusesUnsignableInputBeforeAnyDialog) {
  const std::string digestFile = qem::testing::TempPath("digest.bin");
  const std::string message = qem::testing::TempPath("message.txt");
  qem::testing::WriteWholeFile(message, "Rechnung 2026-120");
  ASSERT_EQ(RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", digestFile, message}).exitCode, 0);
  const std::string digest = qem::testing::ReadWholeFile(digestFile);
  ASSERT_EQ(digest.size(), 32u);
  const std::string digestInfo =
      std::string("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19) + digest;
  const struct {
    const char* name;
    std::string input;
  } kRefused[] = {
      {"a bare 32-byte digest", Base64(digest)},
      {"text that is no Base64", "Das ist kein Base64!"},
      {"ten bytes", Base64(std::string(10, '\x42'))},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    const std::size_t before = AnsweredDialogs().size();
    EXPECT_EQ(s_road->Run(kSignDigest, {{kItemContainer, s_container}, {kItemInputData, c.input}}),
              kParameterError);
    EXPECT_TRUE(AnsweredSince(before).empty()) << Joined(AnsweredSince(before));
  }

  const std::size_t before = AnsweredDialogs().size();
  std::string signature;
  ASSERT_EQ(s_road->Run(kSignDigest, {{kItemContainer, s_container}, {kItemInputData, Base64(digestInfo)}},
                        [&] { signature = Unbase64(s_road->Item(kItemOutput)); }),
            kOk);
  EXPECT_FALSE(AnsweredSince(before).empty()) << "the confirmation was not shown";
  const std::string in = qem::testing::TempPath("digest-info.bin");
  const std::string sig = qem::testing::TempPath("digest-info.sig");
  qem::testing::WriteWholeFile(in, digestInfo);
  qem::testing::WriteWholeFile(sig, signature);
  const auto verified = RunCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                    qem::testing::PkiFile("erika.pem"), "-in", in, "-sigfile", sig});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(verified.output.find("Signature Verified Successfully"), std::string::npos) << verified.output;
}

}  // namespace
