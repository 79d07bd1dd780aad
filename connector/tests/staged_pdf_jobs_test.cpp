// The PDF jobs through the staged road: 0x80010001 has pdfsealer prepare a document and answers
// its data file with the SHA-1 DigestInfo of that file's bytes, the kernel's SignFile signs the
// data file, 0x8001000F has pdfsealer embed the signature: valid in pdfsig over the whole
// document, also for an RC4 file with the empty user password. Unknown items of the prepare job
// and other negative ids are refused. The signing
// flow: 0x2006 signs a PDF handed over in three base64 pieces and gives it back in pieces
// (valid in pdfsig), leaving no file after CloseJob; 0x2101 verifies it; 0x2202 splits it into
// signed bytes and a signature that openssl cms verifies; outside-made PDFs (pdfsig, openssl,
// qpdf, updates after signing) get a strict validator's verdict on 0x2101 and on 0x2202 followed
// by 0x2100. Job 0x2000 in PDF format signs files
// of PDF 1.3, 1.4 (a form) and 1.5 (object streams) in place by the connector's own PDF driver,
// a second time too; a wrong expected digest and a file that is no PDF leave the file as it was;
// a .qbz container is converted by QBZ2PDF and its PDF signed; an RC4 file is signed through the
// staged kit, an AES file refused unchanged; a Java program signs a PDF through the natives.
// Visible signatures on both roads show the staged template's signer and signing time inside
// their field (pdftoppm, pdftotext); a caller's own template replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <filesystem>
#include <memory>
#include <locale>
#include <regex>
#include <sstream>
#include <string>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "testing/sanitizer_runtime.h"
#include "testing/shown_in_rectangle.h"
#include "testing/signed_pdfs.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempFolder;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kPrepare = 0x80010001u, kEmbed = 0x8001000Fu, kSignFile = 0x2000;
constexpr DWORD kItemInput = 0x80001030u, kItemDataFile = 0x80001040u, kItemDigestInfo = 0x800010B0u,
                kItemFormat = 0x80001090u, kItemContainer = 0x80001310u, kItemHash = 0x80000300u;
constexpr LONG kDetached = 1;

class StagedPdfJobs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Option 3: the kernel's certificate choice takes the single certificate without a dialog.
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string(),
                                          std::vector<std::pair<DWORD, DWORD>>{{0x3, 1}});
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

// A prepare's named items: the job's three folders, an invisible signature by Erika, and a
// template file that is not there.
StagedRoad::Named InvisibleSigning(const TempFolder& in, const TempFolder& temp, const TempFolder& out) {
  return {{"INPUTPATH", in.path().string()},
          {"TEMPPATH", temp.path().string()},
          {"OUTPUTPATH", out.path().string()},
          {"SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"},
          {"SIG_TEMPLATE_FILE", temp.File("none.cfg")},
          {"SIGNERNAME", "Erika Mustermann"}};
}

// The base64 DigestInfo of a file's bytes, by openssl.
std::string OpensslDigestInfo(const std::string& path, const std::string& hash, const std::string& header) {
  const std::string digest = path + ".dgst";
  EXPECT_EQ(RunCommand({"openssl", "dgst", "-" + hash, "-binary", "-out", digest, path}).exitCode, 0);
  const std::string info = path + ".info";
  qem::testing::WriteWholeFile(info, header + qem::testing::ReadWholeFile(digest));
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", info}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The document as signed, but for what changes from one signing to the next: the signing
// time's dates and the signature's bytes.
std::string WithoutTimeAndSignature(std::string pdf) {
  pdf = std::regex_replace(pdf, std::regex(R"(/M\s*(\([^)]*\)|<[0-9A-Fa-f]*>))"), "/M ()");
  return std::regex_replace(pdf, std::regex(R"(/Contents\s*<[0-9A-Fa-f]*>)"), "/Contents <>");
}

// Where two texts first differ, with a little of each around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at " + std::to_string(at) + ": \"" + a.substr(from, 100) + "\" / \"" +
         b.substr(from, 100) + "\"";
}

// pdfsealer runs in its caller's process: one that set the German locale (as every Qt program
// sets the user's) gets the same prepared and signed document as one under C.UTF-8.
TEST_F(StagedPdfJobs, PrepareSignAndEmbedGiveASignatureValidInPdfsig) {
  std::vector<std::string> documents;
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active());
    TempFolder in("pdf-in"), temp("pdf-temp"), out("pdf-out");
    qem::testing::WriteWholeFile(in.File("a.pdf"), qem::testing::OnePagePdf());
    const StagedRoad::Named folders = InvisibleSigning(in, temp, out);
    std::string dataFile, digestInfo, unknown;
    ASSERT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("a.pdf")}},
                          [&] {
                            dataFile = s_road->Item(kItemDataFile);
                            digestInfo = s_road->Item(kItemDigestInfo);
                            unknown = s_road->Item(kItemFormat);
                          }),
              kOk);
    // The temporary folder was given without a trailing separator: one is put in.
    EXPECT_EQ(dataFile, temp.File("a.pdf.tmp"));
    ASSERT_TRUE(fs::exists(dataFile));
    EXPECT_EQ(digestInfo,
              OpensslDigestInfo(
                  dataFile, "sha1",
                  std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15)));
    EXPECT_TRUE(unknown.empty());

    ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, dataFile},
                                      {kItemContainer, s_container},
                                      {kItemFormat, kDetached}}),
              kOk);
    ASSERT_TRUE(fs::exists(dataFile + ".p7s"));
    ASSERT_EQ(s_road->Run(kEmbed, {{kItemInput, std::string("a.pdf")}}), kOk);
    const auto verified = RunCommand({"pdfsig", out.File("a.pdf")});
    EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
    EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
    EXPECT_EQ(RunCommand({"qpdf", "--check", out.File("a.pdf")}).exitCode, 0);
    documents.push_back(WithoutTimeAndSignature(qem::testing::ReadWholeFile(out.File("a.pdf"))));
  }
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_TRUE(documents[1] == documents[0]) << "the German locale changed the signed document "
                                            << FirstDifference(documents[0], documents[1]);
}

// An RC4 file with the empty user password through the plain exports, as the other roads sign
// it: prepared, signed and embedded, valid in pdfsig; an AES file is refused.
TEST_F(StagedPdfJobs, PrepareSignAndEmbedSignAnRc4FileAndRefuseAnAesOne) {
  TempFolder in("pdf-rc4-in"), temp("pdf-rc4-temp"), out("pdf-rc4-out");
  const std::string plain = temp.File("plain.pdf");
  qem::testing::WriteWholeFile(plain, qem::testing::OnePagePdf());
  const auto encrypted = RunCommand({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--",
                                     plain, in.File("c.pdf")});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  const StagedRoad::Named folders = InvisibleSigning(in, temp, out);
  std::string dataFile;
  ASSERT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("c.pdf")}},
                        [&] { dataFile = s_road->Item(kItemDataFile); }),
            kOk);
  ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, dataFile}, {kItemContainer, s_container}, {kItemFormat, kDetached}}),
            kOk);
  ASSERT_EQ(s_road->Run(kEmbed, {{kItemInput, std::string("c.pdf")}}), kOk);
  const auto verified = RunCommand({"pdfsig", out.File("c.pdf")});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
  const auto checked = RunCommand({"qpdf", "--check", out.File("c.pdf")});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;

  // An AES file is refused, as on the driver's road, and nothing is written for it.
  const auto aes = RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", plain, in.File("d.pdf")});
  ASSERT_EQ(aes.exitCode, 0) << aes.output;
  EXPECT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("d.pdf")}}), 0xE100FFFFu);
  EXPECT_FALSE(fs::exists(temp.File("d.pdf.tmp")));
}

TEST_F(StagedPdfJobs, AChosenHashGivesItsDigestInfoAndUnknownIdsAreRefused) {
  TempFolder in("pdf-in2"), temp("pdf-temp2");
  qem::testing::WriteWholeFile(in.File("b.pdf"), qem::testing::OnePagePdf());
  std::string digestInfo;
  ASSERT_EQ(s_road->Run(kPrepare,
                        {{"INPUTPATH", in.path().string()}, {"TEMPPATH", temp.path().string() + "/"},
                         {"SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"},
                         {"SIG_TEMPLATE_FILE", temp.File("none.cfg")}, {"SIGNERNAME", "Erika"}},
                        {{kItemInput, std::string("b.pdf")}, {kItemHash, std::string("SHA256")}},
                        [&] { digestInfo = s_road->Item(kItemDigestInfo); }),
            kOk);
  EXPECT_EQ(digestInfo,
            OpensslDigestInfo(temp.File("b.pdf.tmp"), "sha256",
                              std::string("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19)));
  // A document that cannot be prepared (none of that name) is refused with a failure code.
  EXPECT_EQ(s_road->Run(kPrepare, {{"INPUTPATH", in.path().string()}, {"TEMPPATH", temp.path().string() + "/"}},
                        {{kItemInput, std::string("missing.pdf")}}),
            0xE100FFFFu);
  // An unknown numbered item of a PDF job, and a negative id that is no PDF job.
  EXPECT_EQ(s_road->Run(kPrepare, {{kItemFormat, kDetached}}), 0xE100FFFCu);
  EXPECT_EQ(s_road->Run(0x80010002u, {}), 0xE100FFF0u);
}

// A prepare or embed that pdfsealer refuses names the failed step: the document's code in
// 0x80001640 and pdfsealer's message, the file and the step in 0x80001650; a prepare that
// succeeds leaves both empty.
TEST_F(StagedPdfJobs, ARefusedPrepareOrEmbedNamesTheFailedStep) {
  constexpr DWORD kItemCode = 0x80001640u, kItemText = 0x80001650u;
  TempFolder in("pdf-fault-in"), temp("pdf-fault-temp"), out("pdf-fault-out");
  const std::string pdf = qem::testing::OnePagePdf();
  qem::testing::WriteWholeFile(in.File("good.pdf"), pdf);
  qem::testing::WriteWholeFile(in.File("text.pdf"), "Angebot 4711, kein PDF\n");
  qem::testing::WriteWholeFile(in.File("cut.pdf"), pdf.substr(0, pdf.size() / 2));
  const std::string plain = temp.File("plain.pdf");
  qem::testing::WriteWholeFile(plain, pdf);
  ASSERT_EQ(RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", plain, in.File("aes.pdf")}).exitCode, 0);
  ASSERT_EQ(RunCommand({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--", plain,
                        in.File("password.pdf")})
                .exitCode,
            0);
  std::remove(plain.c_str());
  struct Case {
    const char* name;
    std::string input;  // the input folder
    const char* file;
    DWORD code;
    std::vector<std::string> texts;  // parts of the text, in order
  };
  const Case cases[] = {
      {"a missing document", in.path().string(), "missing.pdf", 0x80410101u, {"Fehlendes Dokument!\nmissing.pdf"}},
      {"no input folder", in.File("none"), "good.pdf", 0x8041FFFFu, {"Kein Eingangsverzeichnis angegeben!", "none"}},
      {"a text file", in.path().string(), "text.pdf", 0x80410104u,
       {"Ungültiges Dokument!\ntext.pdf\n", "kein PDF-Dokument"}},
      {"a file cut short", in.path().string(), "cut.pdf", 0x80410108u, {"Ungültiges Dokument!\ncut.pdf\n", "%%EOF"}},
      {"AES-256", in.path().string(), "aes.pdf", 0x80410112u, {"aes.pdf\n", "(nur RC4)"}},
      {"RC4 with a user password", in.path().string(), "password.pdf", 0x80410112u, {"password.pdf\n", "nur mit einem Kennwort"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string code, text;
    EXPECT_EQ(s_road->Run(kPrepare, {{"INPUTPATH", c.input}, {"TEMPPATH", temp.path().string()}},
                          {{kItemInput, std::string(c.file)}},
                          [&] {
                            code = s_road->Item(kItemCode);
                            text = s_road->Item(kItemText);
                          }),
              0xE100FFFFu);
    EXPECT_EQ(code, std::to_string(c.code));
    std::size_t at = 0;
    for (const std::string& part : c.texts) {
      at = text.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << " in " << text;
    }
    EXPECT_FALSE(fs::exists(temp.File(std::string(c.file) + ".tmp")));
  }
  // A prepare that succeeds reports nothing; the embed of a document never prepared names the
  // missing data file.
  std::string code = "-", text = "-";
  const StagedRoad::Named folders = InvisibleSigning(in, temp, out);
  ASSERT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("good.pdf")}},
                        [&] {
                          code = s_road->Item(kItemCode);
                          text = s_road->Item(kItemText);
                        }),
            kOk);
  EXPECT_EQ(code, "0");
  EXPECT_EQ(text, "");
  EXPECT_EQ(s_road->Run(kEmbed, {{kItemInput, std::string("other.pdf")}},
                        [&] {
                          code = s_road->Item(kItemCode);
                          text = s_road->Item(kItemText);
                        }),
            0xE100FFFFu);
  EXPECT_EQ(code, std::to_string(0x8041FFFFu));
  EXPECT_EQ(text, "Fehlendes Dokument!\nother.pdf.tmp");
  // A signature larger than the room the prepared document reserves is refused as such.
  qem::testing::WriteWholeFile(temp.File("good.pdf.tmp.p7s"), std::string(200000, '\x30'));
  EXPECT_EQ(s_road->Run(kEmbed, {{kItemInput, std::string("good.pdf")}},
                        [&] {
                          code = s_road->Item(kItemCode);
                          text = s_road->Item(kItemText);
                        }),
            0xE100FFFFu);
  EXPECT_EQ(code, std::to_string(0x80410402u));
  EXPECT_EQ(text, "Die Signatur ist größer als der Platz, den das Dokument für sie freihält!\ngood.pdf.tmp.p7s");
  EXPECT_FALSE(fs::exists(out.File("good.pdf")));
}

std::string PieceBase64(const std::string& bytes) {
  const std::string path = qem::testing::TempPath("piece.bin");
  qem::testing::WriteWholeFile(path, bytes);
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", path}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string PieceBytes(const std::string& text) {
  const std::string path = qem::testing::TempPath("piece.txt");
  qem::testing::WriteWholeFile(path, text);
  (void)RunCommand({"openssl", "base64", "-d", "-A", "-in", path, "-out", path + ".bin"});
  return qem::testing::ReadWholeFile(path + ".bin");
}

constexpr DWORD kSignData = 0x2006, kVerifyReport = 0x2101, kDetach = 0x2202;
constexpr DWORD kItemInputData = 0x800010C0u, kItemOutput = 0x800010D0u, kItemFileKind = 0x80001070u,
                kItemFlags = 0x80001060u;
constexpr LONG kPdfFormat = 16;

TEST_F(StagedPdfJobs, TheSigningFlowSignsAPdfGivenInPiecesAndTheSplitCutsIt) {
  // The flow's files go to a temporary folder of this case, empty again after CloseJob.
  TempFolder work("flow-tmp"), out("flow-out");
  setenv("TMPDIR", work.path().c_str(), 1);
  const std::string pdf = qem::testing::OnePagePdf();
  const std::size_t third = pdf.size() / 3;
  std::string signedPdf;
  ASSERT_EQ(s_road->Run(kSignData, {{kItemInputData, PieceBase64(pdf.substr(0, third))},
                                    {kItemInputData, PieceBase64(pdf.substr(third, third))},
                                    {kItemInputData, PieceBase64(pdf.substr(2 * third))},
                                    {kItemFormat, kPdfFormat}},
                        [&] {
                          for (int i = 0; i < 1000; ++i) {
                            const std::string piece = s_road->Item(kItemOutput);
                            if (piece.empty()) break;
                            signedPdf += PieceBytes(piece);
                          }
                        }),
            kOk);
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(work.path())) << "CloseJob removes the flow's files";
  const std::string file = out.File("flow.pdf");
  qem::testing::WriteWholeFile(file, signedPdf);
  const auto checked = RunCommand({"pdfsig", file});
  EXPECT_NE(checked.output.find("Signature is Valid."), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("Total document signed"), std::string::npos) << checked.output;

  // 0x2101 verifies the signed PDF handed over the same way: the kernel's verification word of
  // the signature (no failure; the test PKI's revocation status is not established here), and
  // a PDF without a signature, or with an empty signature field only, answers "no signature"
  // with a count of 0, as the other verification roads do.
  const DWORD verified = s_road->Run(kVerifyReport, {{kItemInputData, PieceBase64(signedPdf)},
                                                     {kItemFileKind, kPdfFormat}});
  EXPECT_NE(verified, 0u);
  EXPECT_NE(verified >> 28, 0xEu) << std::hex << verified;
  for (const auto& [name, unsignedPdf] : {std::pair<std::string, std::string>{"no signature field", pdf},
                                          {"an empty signature field", qem::testing::UnsignedPdf(true)}}) {
    SCOPED_TRACE(name);
    std::string count, overall;
    EXPECT_EQ(s_road->Run(kVerifyReport, {{kItemInputData, PieceBase64(unsignedPdf)}, {kItemFileKind, kPdfFormat}},
                          [&] {
                            count = s_road->Item(0x80002002u);
                            overall = s_road->Item(0x80002004u);
                          }),
              0xE1002001u);
    EXPECT_EQ(count, "0");
    EXPECT_EQ(overall, std::to_string(0xE1002001u));
    // The split finds nothing to cut: the same verdict.
    const std::string unsignedFile = out.File("unsigned.pdf");
    qem::testing::WriteWholeFile(unsignedFile, unsignedPdf);
    EXPECT_EQ(s_road->Run(kDetach, {{kItemInput, unsignedFile}, {kItemFileKind, 0x1004}, {kItemFlags, 3}}), 0xE1002001u);
  }

  // 0x2202 with a PDF's file kind: the connector splits it beside the file.
  EXPECT_EQ(s_road->Run(kDetach, {{kItemInput, file}, {kItemFileKind, 0x1004}, {kItemFlags, 3}}), kOk);
  ASSERT_TRUE(fs::exists(file + ".tmp") && fs::exists(file + ".tmp.p7s"));
  const auto split = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 file + ".tmp.p7s", "-content", file + ".tmp", "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(split.exitCode, 0) << split.output;
}

bool IsFailure(DWORD word) { return word == 0 || (word >> 30) == 3; }

// Outside-made PDFs on both connector roads, beside the verdict of a strict validator; document
// time stamps among them. Job 0x2101 verifies every signature (a time stamp's imprint, signature
// and authority through the kernel's time-stamp check): the count, each one's word and text,
// the worst as the answer. Job 0x2202 splits the last signature, refusing ranges that do not
// describe the file, documents changed beyond a signature's permission and broken earlier
// values; 0x2100 (0x2122 for a time stamp) verifies its two files.
TEST_F(StagedPdfJobs, OutsideMadePdfsGetAStrictVerdictOnBothConnectorRoads) {
  constexpr DWORD kVerifyFile = 0x2100, kVerifyTimeStamp = 0x2122, kItemSignatureFile = 0x80001050u,
                  kItemTokenFile = 0x80001031u, kItemCount = 0x80002002u,
                  kItemStatus = 0x800022F0u, kItemText = 0x80002240u;
  TempFolder folder("outside-signed");
  auto cases = qem::testing::MakeOutsideSignedPdfs(folder.path().string());
  ASSERT_FALSE(cases.empty());
  const auto stamps = qem::testing::MakeDocumentTimeStampPdfs(folder.path().string());
  cases.insert(cases.end(), stamps.begin(), stamps.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool allValid = std::all_of(c.valid.begin(), c.valid.end(), [](bool v) { return v; });
    std::string count;
    std::vector<std::string> statuses, texts;
    const DWORD answer = s_road->Run(kVerifyReport, {{kItemInputData, PieceBase64(qem::testing::ReadWholeFile(c.path))},
                                                     {kItemFileKind, kPdfFormat}},
                                     [&] {
                                       count = s_road->Item(kItemCount);
                                       for (DWORD i = 0; i < c.valid.size(); ++i) {
                                         statuses.push_back(s_road->Item(kItemStatus + i));
                                         texts.push_back(s_road->Item(kItemText + i));
                                       }
                                     });
    EXPECT_EQ(IsFailure(answer), !allValid) << std::hex << answer;
    EXPECT_EQ(count, std::to_string(c.valid.size()));
    for (std::size_t i = 0; i < c.valid.size() && i < statuses.size(); ++i) {
      SCOPED_TRACE("signature " + std::to_string(i + 1) + ": " + texts[i]);
      ASSERT_FALSE(statuses[i].empty());
      EXPECT_EQ(IsFailure(static_cast<DWORD>(std::stoul(statuses[i]))), !c.valid[i]) << statuses[i];
      // An earlier revision is told: the later changes permitted or not.
      if (i + 1 < c.valid.size() && c.rangesHold[i]) {
        EXPECT_FALSE(texts[i].empty());
      }
      // A forbidden change is told in the texts' language, German.
      if (texts[i].find("geändert") != std::string::npos) {
        EXPECT_NE(texts[i].find("Das Dokument wurde nach dem Unterschreiben geändert. ("), std::string::npos);
        EXPECT_EQ(texts[i].find(" was "), std::string::npos);
      }
    }

    // The split road judges every signature: the split refuses bad ranges (4), a value that
    // is no hexadecimal text (8), forbidden changes (6) and a broken earlier value (7); 0x2100
    // verifies the last one's files.
    const bool splitValid = allValid;
    std::string splitError, splitText;
    const DWORD split = s_road->Run(kDetach, {{kItemInput, c.path}, {kItemFileKind, 0x1004}, {kItemFlags, 7}},
                                    [&] {
                                      splitError = s_road->Item(0x80001640u);
                                      splitText = s_road->Item(0x80001650u);
                                    });
    if (split != kOk) {
      EXPECT_FALSE(splitValid) << "refused: " << splitError;
      EXPECT_EQ(split, 0xE1002000u) << "a verdict: the document's signatures are not valid";
      EXPECT_EQ(splitError, !c.rangesHold.back() || !c.rangesHold.front() ? "4"
                            : c.valueUnreadable                       ? "8"
                            : c.onlyAnEarlierValueBroken             ? "7"
                                                                     : "6");
      EXPECT_FALSE(fs::exists(c.path + ".tmp.p7s")) << "nothing is written for a refused split";
      if (splitError == "8") {
        EXPECT_EQ(splitText, "Der Unterschriftswert ist beschädigt: er enthält Zeichen, die keine Hexadezimalziffern sind.");
      } else if (splitError == "7") {
        EXPECT_EQ(splitText, "Eine frühere Unterschrift des Dokuments ist nicht gültig.");
      } else if (splitError == "6") {
        EXPECT_EQ(splitText, "Das Dokument wurde nach dem Unterschreiben geändert.");
      }
      continue;
    }
    EXPECT_EQ(qem::testing::ReadWholeFile(c.path + ".rest").empty(), c.coversWholeFile);
    // A document time stamp's token goes to the kernel's time-stamp check.
    const DWORD second =
        s_road->Run(c.lastIsTimeStamp ? kVerifyTimeStamp : kVerifyFile,
                    {{kItemInput, c.path + ".tmp"}, {c.lastIsTimeStamp ? kItemTokenFile : kItemSignatureFile, c.path + ".tmp.p7s"}});
    EXPECT_EQ(IsFailure(second), !splitValid) << std::hex << second;
  }
  // The page change names its object; the certification that permits nothing says so.
  for (const auto& [name, cause] : {std::pair<std::string, std::string>{"page content changed after signing",
                                                                         "(Objekt 4 wurde geändert.)"},
                                    {"certification P=1, signed again", "(Die Zertifizierung lässt keine Änderungen zu.)"},
                                    {"a value byte that is no hex digit", "Der Unterschriftswert ist beschädigt"}}) {
    SCOPED_TRACE(name);
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.name == name; });
    ASSERT_NE(it, cases.end());
    std::string text;
    s_road->Run(kVerifyReport, {{kItemInputData, PieceBase64(qem::testing::ReadWholeFile(it->path))}, {kItemFileKind, kPdfFormat}},
                [&] { text = s_road->Item(kItemText); });
    EXPECT_NE(text.find(cause), std::string::npos) << text;
  }
  // A signed file cut short is refused with an error, never answered as a file without a
  // signature (0): once inside its value, once inside its signed ranges' second part.
  const std::string signedPdf = qem::testing::ReadWholeFile(cases.front().path);
  for (const std::size_t cut : {signedPdf.rfind("/Contents") + 100, signedPdf.size() - 20}) {
    SCOPED_TRACE(cut);
    const DWORD answer = s_road->Run(kVerifyReport, {{kItemInputData, PieceBase64(signedPdf.substr(0, cut))},
                                                     {kItemFileKind, kPdfFormat}});
    EXPECT_TRUE(answer == 0xE100FFFCu || answer == 0xE1002000u) << std::hex << answer;
  }
}

constexpr DWORD kItemExpectedDigest = 0x800010A0u, kItemPdfStatus = 0x80001630u, kItemPdfLastError = 0x80001640u,
                kItemPdfErrorText = 0x80001650u;

std::size_t ValidSignatures(const std::string& pdfsigOutput) {
  std::size_t valid = 0;
  for (std::size_t at = pdfsigOutput.find("Signature is Valid."); at != std::string::npos;
       at = pdfsigOutput.find("Signature is Valid.", at + 1))
    ++valid;
  return valid;
}

// The one-page file of the given version; with a form holding an empty signature field.
std::string SignFilePdf(const std::string& version, bool form) {
  std::string pdf = qem::testing::OnePagePdf();
  pdf.replace(5, 3, version);
  if (!form) return pdf;
  // Rebuilt with the form: the offsets change.
  std::string out = "%PDF-" + version + "\n";
  const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                          "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /F 132 /P 3 0 R >>"};
  std::size_t offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = out.size();
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 5\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  return out + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

TEST_F(StagedPdfJobs, SignFileInPdfFormatSignsInPlaceWithTheConnectorsDriver) {
  struct Case {
    const char* name;
    const char* version;
    bool form;
    bool objectStreams;
  };
  const Case cases[] = {{"PDF 1.3 without a form", "1.3", false, false},
                        {"PDF 1.4 with a form", "1.4", true, false},
                        {"PDF 1.5 with object streams", "1.5", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("sign-file-pdf");
    const std::string file = folder.File("doc.pdf");
    qem::testing::WriteWholeFile(file, SignFilePdf(c.version, c.form));
    if (c.objectStreams) {
      ASSERT_EQ(RunCommand({"qpdf", "--object-streams=generate", "--force-version=1.5", file, "--replace-input"}).exitCode, 0);
    }
    ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}}), kOk);
    const auto once = RunCommand({"pdfsig", file});
    EXPECT_EQ(ValidSignatures(once.output), 1u) << once.output;
    EXPECT_NE(once.output.find("Total document signed"), std::string::npos) << once.output;
    EXPECT_EQ(RunCommand({"qpdf", "--check", file}).exitCode, 0);
    if (!c.form) continue;
    ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}}), kOk);
    const auto twice = RunCommand({"pdfsig", file});
    EXPECT_EQ(ValidSignatures(twice.output), 2u) << twice.output;
    EXPECT_NE(twice.output.find("Total document signed"), std::string::npos) << twice.output;
  }
}

// The four numbers of the last /Rect of a file (the field its last revision wrote).
bool LastRect(const std::string& pdf, double (&rect)[4]) {
  const std::size_t key = pdf.rfind("/Rect");
  const std::size_t open = key == std::string::npos ? key : pdf.find('[', key);
  if (open == std::string::npos) return false;
  std::istringstream numbers(pdf.substr(open + 1, pdf.find(']', open) - open - 1));
  numbers.imbue(std::locale::classic());
  return static_cast<bool>(numbers >> rect[0] >> rect[1] >> rect[2] >> rect[3]);
}

// Visible signatures take the installation's template, as staged, unless the caller names its
// own: the module's plain prepare and embed with a rectangle of the caller's (job 0x2000 in PDF
// format: SignFileInPdfFormatIsVisibleOnlyWhereTheTemplateSaysSo). The text is drawn inside the
// field and read there by pdftotext, under the German and the Turkish locale as under the C
// locale (the caller's template writes its keys in capitals, whose "I" Turkish lowers to no
// "i"). A prepared invisible field is filled, not passed over for a new visible one.
TEST_F(StagedPdfJobs, VisibleSignaturesShowTheSignerAndTheSigningTime) {
  const std::string a4 = qem::testing::ClassicPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
  const std::regex signingTime(R"(\d\d\.\d\d\.\d{4} +\d\d:\d\d)");
  struct Case {
    const char* name;
    bool ownTemplate;  // SIG_TEMPLATE_FILE names a template of the caller's
    bool prepareJobs;  // the plain prepare and embed; else job 0x2000
    const char* shown;
    bool showsTime;
  };
  const Case cases[] = {
      {"prepare and embed, the installed template", false, true, "Erika Mustermann", true},
      {"prepare and embed, the caller's template", true, true, "Geprüft von Erika Mustermann",
       false},
  };
  for (const Case& c : cases) {
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + locale);
      qem::testing::ProcessLocale process(locale);
      ASSERT_TRUE(process.Active());
      TempFolder in("visible-in"), temp("visible-temp"), out("visible-out");
      qem::testing::WriteWholeFile(in.File("v.pdf"), a4);
      std::string signedFile = in.File("v.pdf");
      if (c.prepareJobs) {
        StagedRoad::Named named = {{"INPUTPATH", in.path().string()},
                                   {"TEMPPATH", temp.path().string()},
                                   {"OUTPUTPATH", out.path().string()},
                                   {"SIG_CREATION_MODE", "SIGNCREATION_CREATEVISIBLE"},
                                   {"PAGE", "1"},
                                   {"LEFT", "30"},
                                   {"TOP", "200"},
                                   {"WIDTH", "70"},
                                   {"HEIGHT", "25"},
                                   {"SIGNERNAME", "Erika Mustermann"}};
        if (c.ownTemplate) {
          qem::testing::WriteWholeFile(temp.File("own.cfg"),
                                       "[TEXT]\nVISIBLE=TRUE\nLINE1=Geprüft von #SIGNERNAME#\n");
          named.push_back({"SIG_TEMPLATE_FILE", temp.File("own.cfg")});
        }
        std::string dataFile;
        ASSERT_EQ(s_road->Run(kPrepare, named, {{kItemInput, std::string("v.pdf")}},
                              [&] { dataFile = s_road->Item(kItemDataFile); }),
                  kOk);
        ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, dataFile},
                                          {kItemContainer, s_container},
                                          {kItemFormat, kDetached}}),
                  kOk);
        ASSERT_EQ(s_road->Run(kEmbed, {{kItemInput, std::string("v.pdf")}}), kOk);
        signedFile = out.File("v.pdf");
      } else {
        ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, signedFile}, {kItemFormat, kPdfFormat}}),
                  kOk);
      }
      const auto verified = RunCommand({"pdfsig", signedFile});
      EXPECT_EQ(ValidSignatures(verified.output), 1u) << verified.output;
      const auto checked = RunCommand({"qpdf", "--check", signedFile});
      EXPECT_EQ(checked.exitCode, 0) << checked.output;
      double rect[4] = {};
      ASSERT_TRUE(LastRect(qem::testing::ReadWholeFile(signedFile), rect));
      EXPECT_GT(rect[2] - rect[0], 50.0) << "a field with an area on the page";
      EXPECT_GT(rect[3] - rect[1], 20.0);
      EXPECT_LE(rect[2], 595.0);
      const qem::testing::ShownInRectangle shown =
          qem::testing::ShownIn(signedFile, 1, rect, temp.File("shown"));
      EXPECT_GT(shown.darkPixels, 30) << "of " << shown.pixels << " pixels inside the field";
      EXPECT_NE(shown.text.find(c.shown), std::string::npos) << shown.text;
      EXPECT_EQ(std::regex_search(shown.text, signingTime), c.showsTime) << shown.text;
    }
  }
  // A document whose form holds a prepared invisible field gets its signature there.
  TempFolder folder("visible-prepared");
  const std::string file = folder.File("form.pdf");
  qem::testing::WriteWholeFile(file, SignFilePdf("1.4", true));
  ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}}), kOk);
  const auto verified = RunCommand({"pdfsig", file});
  EXPECT_EQ(ValidSignatures(verified.output), 1u) << verified.output;
  const auto page = RunCommand({"qpdf", "--show-object=3", file});
  EXPECT_NE(page.output.find("/Annots [ 4 0 R ]"), std::string::npos)
      << "no field of its own beside it\n"
      << page.output;
}

// Job 0x2000 in PDF format on a page without a field, through an installation of its own: the
// shipped template shows text but does not say `[global] visible`, so the signature is
// invisible; a template that says visible=true gets a visible field at its place whose text,
// a title wider than the box at the usual size, is read whole inside the field. The kernel's
// request names the document: the caller's shown name, else the input file, never the work
// file. Under the German locale as under the C locale.
TEST(StagedPdfSignFile, SignFileInPdfFormatIsVisibleOnlyWhereTheTemplateSaysSo) {
  const std::string a4 = qem::testing::ClassicPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
  const fs::path dir = qem::testing::TestTempDir() / "sign-file-template";
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  const std::string shipped = qem::testing::ReadWholeFile(installation.Folder() + "/qemSignature.cfg");
  ASSERT_NE(shipped.find("[global]"), std::string::npos);
  // Each job's request has a step of its own that logs the data it names.
  std::string steps;
  for (int i = 0; i < 4; ++i) steps += "[dialog544]\nshow=5442\nbutton=IDOK\n[dialog425]\nshow=4258\nbutton=IDOK\n";
  StagedRoad road(installation.Folder(), (dir / "road").string(), {{0x3, 1}}, {}, steps);
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  const std::string title = "Gepr\u00fcft durch die Vergabestelle: #SIGNERNAME#";
  struct Case {
    const char* name;
    bool visibleTemplate;
    const char* shownName;  // item 0x80001038, empty: none set
  };
  const Case cases[] = {{"[global] visible=true, a long title", true, "Angebot Los 4.pdf"},
                        {"the shipped template", false, ""}};
  std::size_t jobs = 0;
  for (const Case& c : cases) {
    std::string cfg = shipped;
    if (c.visibleTemplate) {
      cfg.replace(cfg.find("\n[global]"), 9, "\n[global]\nvisible=true");
      cfg.replace(cfg.find("bigline=#SIGNERNAME#"), 20, "bigline=" + title);
    }
    qem::testing::WriteWholeFile(installation.Folder() + "/qemSignature.cfg", cfg);
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + locale);
      qem::testing::ProcessLocale process(locale);
      ASSERT_TRUE(process.Active());
      TempFolder folder("sign-file-template-doc");
      const std::string file = folder.File("v.pdf");
      qem::testing::WriteWholeFile(file, a4);
      StagedRoad::Items items = {{kItemInput, file}, {kItemFormat, kPdfFormat}};
      if (*c.shownName) items.push_back({0x80001038u, std::string(c.shownName)});
      ASSERT_EQ(road.Run(kSignFile, items), kOk);
      const auto verified = RunCommand({"pdfsig", file});
      EXPECT_EQ(ValidSignatures(verified.output), 1u) << verified.output;
      EXPECT_EQ(RunCommand({"qpdf", "--check", file}).exitCode, 0);
      double rect[4] = {};
      ASSERT_TRUE(LastRect(qem::testing::ReadWholeFile(file), rect));
      if (!c.visibleTemplate) {
        EXPECT_LE(rect[2] - rect[0], 5.0) << "an invisible field";
        EXPECT_LE(rect[3] - rect[1], 5.0);
      } else {
        // The template's numbers times 2.8 points.
        EXPECT_EQ(rect[0], 56.0);
        EXPECT_EQ(rect[2], 224.0);
        const qem::testing::ShownInRectangle shown = qem::testing::ShownIn(file, 1, rect, folder.File("shown"));
        std::string flat = shown.text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_NE(flat.find("Gepr\u00fcft durch die Vergabestelle: Erika Mustermann"), std::string::npos)
            << shown.text;
      }
      // This job's request names the document: the caller's name for it, else the input file,
      // never the work file.
      std::vector<std::string> named = road.ShownInDialogs("dialog544", "5442");
      const std::vector<std::string> asked = road.ShownInDialogs("dialog425", "4258");
      ASSERT_EQ(named.size(), ++jobs) << "one request a job";
      EXPECT_EQ(named.back(), *c.shownName ? std::string(c.shownName) : file);
      named.insert(named.end(), asked.begin(), asked.end());
      for (const std::string& shown : named) {
        EXPECT_EQ(shown.find("qempdf"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(".tmp"), std::string::npos) << shown;
      }
    }
  }
  EXPECT_TRUE(road.Shutdown());
}

// Job 0x2006 signs a document handed over as data: its work files are no names a person knows,
// so the kernel's request names it as the calling application's PDF document or data, in the
// language the kernel shows (option 2), never by a temporary path. Under both locales.
TEST(StagedPdfSignData, TheRequestNamesDataHandedOverWithoutAWorkFile) {
  struct Language {
    const char* code;
    const char* pdf;
    const char* data;
  };
  const Language languages[] = {{"deu", "PDF-Dokument der aufrufenden Anwendung", "Daten der aufrufenden Anwendung"},
                                {"eng", "PDF document of the calling application", "Data of the calling application"}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    const fs::path dir = qem::testing::TestTempDir() / (std::string("sign-data-") + language.code);
    std::string steps;
    for (int i = 0; i < 4; ++i) steps += "[dialog544]\nshow=5442\nbutton=IDOK\n";
    StagedRoad road(std::getenv("QEM_STAGE_DIR"), (dir / "road").string(), {{0x3, 1}}, {}, steps,
                    {{0x2, language.code}});
    const std::string container = road.SoftTokenContainer();
    ASSERT_FALSE(container.empty());
    std::size_t jobs = 0;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
      SCOPED_TRACE(locale);
      qem::testing::ProcessLocale process(locale);
      ASSERT_TRUE(process.Active());
      TempFolder work(std::string("sign-data-tmp-") + language.code);
      setenv("TMPDIR", work.path().c_str(), 1);
      for (const bool pdf : {true, false}) {
        std::string output;
        const DWORD signedData = road.Run(
            kSignData,
            {{kItemContainer, container},
             {kItemInputData, PieceBase64(pdf ? qem::testing::OnePagePdf() : std::string("Angebot Los 7\n"))},
             {kItemFormat, pdf ? kPdfFormat : LONG{0}}},
            [&] { output = road.Item(kItemOutput); });
        EXPECT_EQ(signedData, kOk);
        EXPECT_FALSE(output.empty());
        const std::vector<std::string> named = road.ShownInDialogs("dialog544", "5442");
        ASSERT_EQ(named.size(), ++jobs) << "one request a job";
        EXPECT_EQ(named.back(), pdf ? language.pdf : language.data);
        for (const char* work : {"qem", ".tmp", "/temp"}) EXPECT_EQ(named.back().find(work), std::string::npos);
      }
      unsetenv("TMPDIR");
    }
  }
}

// Signed here, then a second signer raises the catalog's /Version to 2.0 and declares its
// extensions in an update and signs with pdfsig: both signatures hold on 0x2101 and on the
// split, as pdfsig finds, also when the caller runs under the German locale.
TEST_F(StagedPdfJobs, ASecondSignerThatRaisesTheVersionLeavesTheFirstSignatureValid) {
  constexpr DWORD kVerifyFile = 0x2100, kItemSignatureFile = 0x80001050u, kItemCount = 0x80002002u,
                  kItemStatus = 0x800022F0u, kItemText = 0x80002240u;
  TempFolder folder("version-raised");
  const std::string file = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(file, SignFilePdf("1.4", true));
  ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}}), kOk);
  // The catalog as this revision defines it, with the second signer's keys.
  const auto trailer = RunCommand({"qpdf", "--show-object=trailer", file});
  const std::size_t root = trailer.output.find("/Root ");
  ASSERT_NE(root, std::string::npos) << trailer.output;
  const int catalogNumber = std::stoi(trailer.output.substr(root + 6));
  const auto shown = RunCommand({"qpdf", "--show-object=" + std::to_string(catalogNumber), file});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  std::string catalog = shown.output.substr(0, shown.output.rfind(">>"));
  ASSERT_EQ(catalog.find("/Version"), std::string::npos) << catalog;
  catalog += " /Version /2.0 /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> >>";
  const std::string raised = folder.File("raised.pdf"), twice = folder.File("twice.pdf");
  qem::testing::WriteWholeFile(raised, qem::testing::AppendUpdate(qem::testing::ReadWholeFile(file), {{catalogNumber, catalog}}));
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), raised, twice, "Zweite"));
  const auto peer = RunCommand({"pdfsig", "-nssdir", "sql:" + folder.File("nssdb"), twice});
  EXPECT_EQ(ValidSignatures(peer.output), 2u) << peer.output;
  EXPECT_EQ(RunCommand({"qpdf", "--check", twice}).exitCode, 0);

  // The connector judges the revisions in its caller's process, whose locale (a Qt program's
  // is the user's) must not change how "2.0" reads.
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    qem::testing::ProcessLocale process(locale);
    ASSERT_TRUE(process.Active());
    std::string count;
    std::vector<std::string> statuses, texts;
    const DWORD answer =
        s_road->Run(kVerifyReport,
                    {{kItemInputData, PieceBase64(qem::testing::ReadWholeFile(twice))},
                     {kItemFileKind, kPdfFormat}},
                    [&] {
                      count = s_road->Item(kItemCount);
                      for (DWORD i = 0; i < 2; ++i) {
                        statuses.push_back(s_road->Item(kItemStatus + i));
                        texts.push_back(s_road->Item(kItemText + i));
                      }
                    });
    EXPECT_FALSE(IsFailure(answer)) << std::hex << answer;
    EXPECT_EQ(count, "2");
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      SCOPED_TRACE("signature " + std::to_string(i + 1) + ": " + texts[i]);
      ASSERT_FALSE(statuses[i].empty());
      EXPECT_FALSE(IsFailure(static_cast<DWORD>(std::stoul(statuses[i])))) << statuses[i];
      EXPECT_EQ(texts[i].find("/Version"), std::string::npos);
    }
    ASSERT_EQ(s_road->Run(kDetach, {{kItemInput, twice}, {kItemFileKind, 0x1004}, {kItemFlags, 7}}),
              kOk);
    EXPECT_FALSE(IsFailure(s_road->Run(
        kVerifyFile, {{kItemInput, twice + ".tmp"}, {kItemSignatureFile, twice + ".tmp.p7s"}})));
  }
}

TEST_F(StagedPdfJobs, SignFileInPdfFormatChecksTheExpectedDigestAndReportsTheDocumentsCode) {
  TempFolder folder("sign-file-digest");
  const std::string file = folder.File("doc.pdf");
  const std::string pdf = SignFilePdf("1.4", false);
  qem::testing::WriteWholeFile(file, pdf);
  const std::string sha1Header("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
  const std::string digest = OpensslDigestInfo(file, "sha1", sha1Header);
  std::string lowered = digest;
  for (char& ch : lowered)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Compared exactly: the digest in other letters is another text.
  EXPECT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}, {kItemExpectedDigest, lowered}}),
            0xE100F000u);
  EXPECT_EQ(qem::testing::ReadWholeFile(file), pdf);
  ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}, {kItemExpectedDigest, digest}}),
            kOk);
  EXPECT_EQ(ValidSignatures(RunCommand({"pdfsig", file}).output), 1u);

  // A "%PDF-2" header: refused with the document's code, the file left as it was.
  std::string versionTwo = pdf;
  versionTwo[5] = '2';
  qem::testing::WriteWholeFile(file, versionTwo);
  std::string status, code, text;
  EXPECT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}},
                        [&] {
                          status = s_road->Item(kItemPdfStatus);
                          code = s_road->Item(kItemPdfLastError);
                          text = s_road->Item(kItemPdfErrorText);
                        }),
            0xE100FFFFu);
  EXPECT_EQ(code, std::to_string(0x80410104u));
  EXPECT_EQ(text, "Die Datei ist kein PDF-Dokument.");
  EXPECT_EQ(qem::testing::ReadWholeFile(file), versionTwo);
}

// A PDF whose cross-reference offsets are wrong is refused on both connector roads that sign
// (0x2000 in PDF format through the driver, 0x80010001 through pdfsealer's plain exports), with
// the document's cross-reference code where the job keeps one; nothing is written.
TEST_F(StagedPdfJobs, APdfWhoseOffsetsAreWrongIsRefusedOnBothSigningRoads) {
  for (const auto& c : qem::testing::WithWrongOffsets(qem::testing::OnePagePdf())) {
    SCOPED_TRACE(c.name);
    TempFolder in("pdf-offsets-in"), temp("pdf-offsets-temp"), out("pdf-offsets-out");
    const std::string file = in.File("a.pdf");
    qem::testing::WriteWholeFile(file, c.bytes);
    std::string code;
    EXPECT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}},
                          [&] { code = s_road->Item(kItemPdfLastError); }),
              0xE100FFFFu);
    EXPECT_EQ(code, std::to_string(0x8041010Bu));
    EXPECT_EQ(qem::testing::ReadWholeFile(file), c.bytes);
    const StagedRoad::Named folders = InvisibleSigning(in, temp, out);
    EXPECT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("a.pdf")}}), 0xE100FFFFu);
    EXPECT_FALSE(fs::exists(temp.File("a.pdf.tmp")));
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_EQ(qem::testing::ReadWholeFile(file), c.bytes);
  }
}

// A page tree that contains itself is refused on both connector roads that sign, with the
// document's code and its text where the job keeps them; nothing is written.
TEST_F(StagedPdfJobs, APageTreeThatContainsItselfIsRefusedOnBothSigningRoads) {
  for (const auto& c : qem::testing::LoopingPageTrees()) {
    SCOPED_TRACE(c.name);
    TempFolder in("pdf-loop-in"), temp("pdf-loop-temp"), out("pdf-loop-out");
    const std::string file = in.File("a.pdf");
    qem::testing::WriteWholeFile(file, c.bytes);
    std::string code, text;
    EXPECT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}},
                          [&] {
                            code = s_road->Item(kItemPdfLastError);
                            text = s_road->Item(kItemPdfErrorText);
                          }),
              0xE100FFFFu);
    EXPECT_EQ(code, std::to_string(0x80410103u));
    EXPECT_EQ(text, "Der Seitenbaum des Dokuments enth\xC3\xA4lt sich selbst.");
    EXPECT_EQ(qem::testing::ReadWholeFile(file), c.bytes);
    const StagedRoad::Named folders = InvisibleSigning(in, temp, out);
    EXPECT_EQ(s_road->Run(kPrepare, folders, {{kItemInput, std::string("a.pdf")}}), 0xE100FFFFu);
    EXPECT_FALSE(fs::exists(temp.File("a.pdf.tmp")));
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_EQ(qem::testing::ReadWholeFile(file), c.bytes);
  }
}

// Encrypted inputs on the road: an RC4 file with the empty user password is signed in place
// through the staged kit (valid in pdfsig, whole in qpdf), and a second time into a field of a
// name of its own; an AES file answers the document's
// code for a file not opened and stays as it was.
TEST_F(StagedPdfJobs, SignFileInPdfFormatSignsRc4FilesAndRefusesAesFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> encryption;
    bool signs;
  };
  const Case cases[] = {{"RC4-128", {"", "owner", "128", "--use-aes=n"}, true},
                        {"AES-256", {"", "owner", "256"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("sign-file-encrypted");
    const std::string plain = folder.File("plain.pdf");
    qem::testing::WriteWholeFile(plain, SignFilePdf("1.4", true));
    const std::string file = folder.File("doc.pdf");
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt"};
    args.insert(args.end(), c.encryption.begin(), c.encryption.end());
    args.insert(args.end(), {"--", plain, file});
    ASSERT_EQ(RunCommand(args).exitCode, 0);
    const std::string before = qem::testing::ReadWholeFile(file);
    std::string code;
    const DWORD answer = s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}},
                                     [&] { code = s_road->Item(kItemPdfLastError); });
    if (!c.signs) {
      EXPECT_EQ(answer, 0xE100FFFFu);
      EXPECT_EQ(code, std::to_string(0x80410112u));
      EXPECT_EQ(qem::testing::ReadWholeFile(file), before);
      continue;
    }
    ASSERT_EQ(answer, kOk);
    const auto verdict = RunCommand({"pdfsig", file});
    EXPECT_EQ(ValidSignatures(verdict.output), 1u) << verdict.output;
    EXPECT_NE(verdict.output.find("Total document signed"), std::string::npos) << verdict.output;
    const auto check = RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // A second signature through the kit gets a field of its own name.
    ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, file}, {kItemFormat, kPdfFormat}}), kOk);
    const auto twice = RunCommand({"pdfsig", file});
    EXPECT_EQ(ValidSignatures(twice.output), 2u) << twice.output;
    std::vector<std::string> names;
    for (std::size_t at = twice.output.find("Field Name: "); at != std::string::npos;
         at = twice.output.find("Field Name: ", at + 1))
      names.push_back(twice.output.substr(at + 12, twice.output.find('\n', at) - at - 12));
    ASSERT_EQ(names.size(), 2u) << twice.output;
    EXPECT_NE(names[0], names[1]);
  }
}

// A Java program on the road: qem.KAVR_SDKConnector's natives run 0x2000 in PDF format, and the
// connector's driver signs the file in place (valid in pdfsig).
TEST_F(StagedPdfJobs, JavaSignsAPdfInPlaceThroughTheNatives) {
  TempFolder folder("sign-file-java");
  const std::string file = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(file, SignFilePdf("1.4", true));
  std::vector<std::string> command = {"java", "-cp", QEM_CONNECTOR_JAVA_CLASSES,
                                      std::string("-Dqem.connector=") + std::getenv("QEM_STAGE_DIR") + "/qemCnn.so",
                                      "qem.ConnectorRun", "signpdf", file};
  command = qem::testing::WithSanitizerRuntime(std::move(command), true);
  const auto run = RunCommand(command);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("dojob 21000001\n"), std::string::npos) << run.output;
  const auto verdict = RunCommand({"pdfsig", file});
  EXPECT_EQ(ValidSignatures(verdict.output), 1u) << verdict.output;
  EXPECT_NE(verdict.output.find("Total document signed"), std::string::npos) << verdict.output;
}

TEST_F(StagedPdfJobs, SignFileOfAContainerSignsThePdfItsConverterWrites) {
  TempFolder folder("sign-file-container");
  TempFolder content("sign-file-content");
  qem::testing::WriteWholeFile(content.File("Angebot.pdf"), SignFilePdf("1.4", false));
  const std::string container = folder.File("Angebot.qbz");
  const auto zipped = RunCommand({"zip", "-j", "-q", container, content.File("Angebot.pdf")});
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
  constexpr LONG kContainerKind = 0x5101;
  ASSERT_EQ(s_road->Run(kSignFile, {{kItemInput, container}, {kItemFileKind, kContainerKind}, {kItemFormat, kPdfFormat}}),
            kOk);
  const auto verified = RunCommand({"pdfsig", folder.File("Angebot.pdf")});
  EXPECT_EQ(ValidSignatures(verified.output), 1u) << verified.output;
  EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;

  // A container kind whose file is neither .qbz nor .zip: refused, the converter never starts.
  const std::string other = folder.File("Angebot.txt");
  qem::testing::WriteWholeFile(other, "text");
  EXPECT_EQ(s_road->Run(kSignFile, {{kItemInput, other}, {kItemFileKind, kContainerKind}, {kItemFormat, kPdfFormat}}),
            0xE100FFFCu);
  EXPECT_FALSE(fs::exists(folder.File("Angebot.pdf.part")));
}

}  // namespace
