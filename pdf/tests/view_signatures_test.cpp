// The viewer's signature fields: labels, dates and the signed rule; the cut of a field's ranges
// checked by openssl cms against its signature value, bytes added after signing, and the
// refusals of a damaged field; on PDFs signed here with openssl cms over hand-cut ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/files/file_cutter.h"
#include "pdf/document/indirect_object.h"
#include "pdf/signatures/signature_list.h"
#include "pdf/tests/pdf_test_support.h"
#include "pdf/view/view_document.h"
#include "platform/os/file.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::WriteTempPdf;

constexpr std::size_t kHoleHexDigits = 8192;

// A self-signed certificate and key, made once.
const std::pair<std::string, std::string>& SignerFiles() {
  static const std::pair<std::string, std::string> files = [] {
    const std::string key = qem::testing::TempPath("view-sig-key.pem");
    const std::string cert = qem::testing::TempPath("view-sig-cert.pem");
    const auto r = qem::testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                             "-out", cert, "-days", "2", "-subj", "/CN=Erika Mustermann"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return std::make_pair(key, cert);
  }();
  return files;
}

// A one-page PDF with a signature field whose /V holds the extra entries and a /ByteRange
// placeholder; signed when sign is set: the ranges around /Contents cut and signed by openssl.
std::string SignedPdf(const std::string& valueExtra, bool sign = true, const std::string& subFilter = "/adbe.pkcs7.detached") {
  const std::string placeholder = "/ByteRange [0 0000000000 0000000000 0000000000]";
  std::string pdf = ClassicPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                "<< /FT /Sig /T (Unterschrift) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>",
                                "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter " + subFilter +
                                    " /Name (Erika Mustermann) /M (D:20090305143000+01'00') " + valueExtra + " " +
                                    placeholder + " /Contents <" + std::string(kHoleHexDigits, '0') + "> >>"});
  if (!sign) return pdf;
  const std::size_t open = pdf.find("/Contents <") + 10;
  const std::size_t close = open + kHoleHexDigits + 1;
  char ranges[64];
  std::snprintf(ranges, sizeof ranges, "%-10zu %-10zu %-10zu", open, close + 1, pdf.size() - close - 1);
  pdf.replace(pdf.find(placeholder) + 14, 32, ranges);
  const std::string signedBytes = pdf.substr(0, open) + pdf.substr(close + 1);
  const std::string content = WriteTempPdf("view-sig-content.bin", signedBytes);
  const std::string p7s = qem::testing::TempPath("view-sig.p7s");
  const auto r = qem::testing::RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", content,
                                           "-signer", SignerFiles().second, "-inkey", SignerFiles().first, "-out", p7s});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string der = qem::testing::ReadWholeFile(p7s);
  std::string hex;
  char pair[3];
  for (unsigned char c : der) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  EXPECT_LE(hex.size(), kHoleHexDigits);
  pdf.replace(open + 1, hex.size(), hex);
  return pdf;
}

struct SignedDoc {
  CPDFViewDoc doc;
  std::string path;
  explicit SignedDoc(const std::string& bytes) : path(WriteTempPdf("view-signed.pdf", bytes)) {
    EXPECT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
  }
  CPDFvDictionary* Field() {
    std::vector<CPDFvDictionary*> fields;
    doc.GetSignatureFields(fields);
    return fields.empty() ? nullptr : fields.front();
  }
};

TEST(PdfViewSignatures, FieldReadersAndLabels) {
  SignedDoc s(SignedPdf("/Reason (Zustimmung)"));
  CPDFvDictionary* field = s.Field();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(s.doc.HasSignatures());
  EXPECT_EQ(s.doc.GetSignerName(field), "Erika Mustermann");
  EXPECT_EQ(s.doc.GetReason(field), "Zustimmung");
  EXPECT_EQ(s.doc.GetSubFilter(field), "/adbe.pkcs7.detached");
  EXPECT_EQ(s.doc.GetFilter(field), "/Adobe.PPKLite");
  EXPECT_EQ(s.doc.GetSigningTime(field), "05.03.2009  14:30:00 GMT");
  EXPECT_EQ(s.doc.GetSignatureLabel(field), "05.03.2009    Erika Mustermann");
  EXPECT_FALSE(s.doc.IsVisibleSignatureField(field));
  EXPECT_EQ(s.doc.GetFieldPage(field), 1);

  // An unsigned placeholder is no signature; a time stamp is labelled as one.
  SignedDoc unsigned_(SignedPdf("", false));
  EXPECT_EQ(unsigned_.Field(), nullptr);
  EXPECT_FALSE(unsigned_.doc.HasSignatures());
  SignedDoc stamp(SignedPdf("", true, "/ETSI.RFC3161"));
  ASSERT_NE(stamp.Field(), nullptr);
  EXPECT_EQ(stamp.doc.GetSignatureLabel(stamp.Field()), "Zeitstempel");
}

// A value whose first byte is NUL is a placeholder whatever follows; only that byte decides.
// The signature list the connector's roads read takes it for one by the same rule.
TEST(PdfViewSignatures, AValueStartingWithANulByteIsNoSignature) {
  const std::string signedPdf = SignedPdf("");
  const struct {
    const char* start;  // the first hex digits of /Contents
    bool listed;
  } kStarts[] = {{"00ff", false}, {"000f", false}, {"0f00", true}, {"10", true}};
  for (const auto& c : kStarts) {
    SCOPED_TRACE(c.start);
    std::string pdf = signedPdf;
    pdf.replace(pdf.find("/Contents <") + 11, std::char_traits<char>::length(c.start), c.start);
    SignedDoc doc(pdf);
    EXPECT_EQ(doc.Field() != nullptr, c.listed);
    std::vector<qem::pdf::CPDFSignatureEntry> list;
    ASSERT_TRUE(qem::pdf::ReadSignatures(doc.path, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].unfilled, !c.listed);
    EXPECT_EQ(qem::pdf::FilledSignatures(list).size(), c.listed ? 1u : 0u);
  }
}

TEST(PdfViewSignatures, CutRangesVerifyWithOpenssl) {
  const std::string bytes = SignedPdf("");
  SignedDoc s(bytes);
  ASSERT_NE(s.Field(), nullptr);
  CPDFViewDoc::SignatureCheck check;
  ASSERT_EQ(s.doc.PrepareSignatureCheck(s.Field(), check), 0);
  EXPECT_TRUE(check.coversWholeFile);
  EXPECT_EQ(check.fieldName, "Unterschrift");
  EXPECT_FALSE(check.timeStamp);
  const std::string cut = qem::testing::ReadWholeFile(check.cutPath);
  EXPECT_EQ(cut, bytes.substr(0, static_cast<std::size_t>(check.ranges[1])) +
                     bytes.substr(static_cast<std::size_t>(check.ranges[2]), static_cast<std::size_t>(check.ranges[3])));
  const auto verify = qem::testing::RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                check.p7sPath, "-content", check.cutPath, "-noverify", "-out",
                                                "/dev/null"});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  const auto pdfsig = qem::testing::RunCommand({"pdfsig", s.path});
  EXPECT_NE(pdfsig.output.find("Total document signed"), std::string::npos) << pdfsig.output;
  // Nothing is written next to the document.
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(s.path).parent_path()))
    beside += entry.path().string().rfind(s.path, 0) == 0 && entry.path().string() != s.path;
  EXPECT_EQ(beside, 0u);

  // Bytes added after signing: the signature covers an earlier revision only.
  SignedDoc appended(bytes + "% added later\n");
  ASSERT_EQ(appended.doc.PrepareSignatureCheck(appended.Field(), check), 0);
  EXPECT_FALSE(check.coversWholeFile);
}

// The data of a check may still be read after its job has answered (the verification dialog
// leaves its viewer check run going): the next check of a field cuts into files of its own
// and leaves the held one as it was; closing the document removes every check's files.
TEST(PdfViewSignatures, ACheckWhoseCutIsStillReadLeavesItAlone) {
  const std::string bytes = SignedPdf("");
  SignedDoc s(bytes);
  ASSERT_NE(s.Field(), nullptr);
  CPDFViewDoc::SignatureCheck first;
  ASSERT_EQ(s.doc.PrepareSignatureCheck(s.Field(), first), 0);
  const std::string firstCut = qem::testing::ReadWholeFile(first.cutPath);
  // Held as the check run holds it: read, shared for reading only.
  HANDLE reader = CreateFileA(first.cutPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::vector<std::string> scratch = {first.cutPath, first.p7sPath};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CPDFViewDoc::SignatureCheck again;
    ASSERT_EQ(s.doc.PrepareSignatureCheck(s.Field(), again), 0);
    EXPECT_NE(again.cutPath, first.cutPath);
    EXPECT_EQ(qem::testing::ReadWholeFile(again.cutPath), firstCut);
    const auto verify = qem::testing::RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                  again.p7sPath, "-content", again.cutPath, "-noverify", "-out",
                                                  "/dev/null"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    scratch.push_back(again.cutPath);
    scratch.push_back(again.p7sPath);
  }
  EXPECT_EQ(qem::testing::ReadWholeFile(first.cutPath), firstCut);
  ASSERT_TRUE(CloseHandle(reader));
  s.doc.CloseView();
  for (const std::string& file : scratch) EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

TEST(PdfViewSignatures, DamagedFieldsGiveTheirErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  std::string shifted = SignedPdf("");
  shifted.replace(shifted.find("/ByteRange [0 "), 14, "/ByteRange [1 ");
  std::string three = SignedPdf("");
  const std::size_t at = three.find("/ByteRange [");
  three.replace(three.find(']', at) - 11, 11, std::string(11, ' '));
  std::string noContents = SignedPdf("");
  noContents.replace(noContents.find("/Contents <"), 9, "/Kontents");
  std::string notHex = SignedPdf("");
  notHex[notHex.find("/Contents <") + 20] = 'g';
  const Case kCases[] = {
      {"range not from 0", shifted, CPDFViewDoc::kSigRangeWrong},
      {"three entries", three, CPDFViewDoc::kSigRangeCount},
      {"no contents", noContents, CPDFViewDoc::kSigNoContents},
      {"a value byte that is no hex digit", notHex, CPDFViewDoc::kSigValueBroken},
      {"other sub-filter", SignedPdf("", true, "/adbe.x509.rsa_sha1"), CPDFViewDoc::kSigSubFilter},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempPdf("view-damaged.pdf", c.bytes);
    CPDFViewDoc doc;
    ASSERT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
    CPDFvDictionary* field = nullptr;
    // The damaged fields may not count as signed: the field is taken from the form directly.
    std::vector<CPDFvDictionary*> fields;
    doc.GetSignatureFields(fields);
    field = fields.empty() ? doc.AsDictionary(doc.LoadObject(4, 0)) : fields.front();
    CPDFViewDoc::SignatureCheck check;
    EXPECT_EQ(doc.PrepareSignatureCheck(field, check), c.error);
    EXPECT_NE(CPDFViewDoc::SignatureErrorText(c.error), 0u);
  }
  CPDFViewDoc doc;
  CPDFViewDoc::SignatureCheck check;
  EXPECT_EQ(doc.PrepareSignatureCheck(nullptr, check), CPDFViewDoc::kSigNotAField);
}

// Two signatures by the library's own passes (openssl cms signs each): each field's cut equals
// its ranges and verifies; the first covers an earlier revision, the second the whole file, as
// pdfsig says.
TEST(PdfViewSignatures, TwoSignaturesEachCutAndJudged) {
  qem::testing::TempFolder folder("view-two-signatures");
  qem::testing::TempFolder work("view-two-signatures-work");
  std::string input = folder.File("in.pdf");
  qem::testing::WriteWholeFile(input, ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
  for (int round = 1; round <= 2; ++round) {
    const std::string base = folder.File("B" + std::to_string(round));
    {
      CPDFDoc doc;
      ASSERT_TRUE(doc.Load(input.c_str()));
      doc.SetTempDir(work.path().c_str());
      doc.SetProperty("SIG_CREATION_MODE", "1");
      doc.SetProperty("SIG_TEMPLATE_FILE", (work.path() / "none.cfg").c_str());
      doc.SetSignerName("Erika Mustermann");
      ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
    }
    const auto signing = qem::testing::RunCommand(
        {"openssl", "cms", "-sign", "-binary", "-in", base + ".tmp", "-outform", "DER", "-out", base + ".tmp.p7s",
         "-signer", SignerFiles().second, "-inkey", SignerFiles().first, "-nosmimecap"});
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    const std::string output = folder.File("signed" + std::to_string(round) + ".pdf");
    CPDFDoc embedding;
    embedding.SetTempDir(work.path().c_str());
    ASSERT_EQ(embedding.EmbedSignature(base.c_str(), output.c_str()), 0);
    input = output;
  }
  const std::string bytes = qem::testing::ReadWholeFile(input);
  CPDFViewDoc doc;
  ASSERT_EQ(doc.Load(input), CPDFViewDoc::kLoaded);
  std::vector<CPDFvDictionary*> fields;
  ASSERT_EQ(doc.GetSignatureFields(fields), 2);
  const auto pdfsig = qem::testing::RunCommand({"pdfsig", "-nocert", input});
  std::vector<bool> wholeFile;
  for (CPDFvDictionary* field : fields) {
    CPDFViewDoc::SignatureCheck check;
    ASSERT_EQ(doc.PrepareSignatureCheck(field, check), 0);
    EXPECT_EQ(qem::testing::ReadWholeFile(check.cutPath),
              bytes.substr(0, static_cast<std::size_t>(check.ranges[1])) +
                  bytes.substr(static_cast<std::size_t>(check.ranges[2]), static_cast<std::size_t>(check.ranges[3])));
    const auto verify = qem::testing::RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                  check.p7sPath, "-content", check.cutPath, "-noverify", "-out",
                                                  "/dev/null"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    wholeFile.push_back(check.coversWholeFile);
  }
  // One covers the file, the other an earlier revision; pdfsig counts the same.
  EXPECT_NE(wholeFile[0], wholeFile[1]);
  std::size_t total = 0;
  for (std::size_t at = 0; (at = pdfsig.output.find("Total document signed", at)) != std::string::npos; ++at) ++total;
  EXPECT_EQ(total, 1u) << pdfsig.output;
  std::size_t valid = 0;
  for (std::size_t at = 0; (at = pdfsig.output.find("Signature is Valid.", at)) != std::string::npos; ++at) ++valid;
  EXPECT_EQ(valid, 2u) << pdfsig.output;
}

TEST(PdfViewSignatures, CutterReplacesItsOwnSourceWhole) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i));
  const std::string path = WriteTempPdf("view-cut-self.bin", bytes);
  CFileCutter cutter;
  cutter.sourcePath = path;
  cutter.targetPath = path;
  cutter.AddRange(0, 100);
  cutter.AddRange(200, 50);
  ASSERT_TRUE(cutter.Cut());
  EXPECT_EQ(qem::testing::ReadWholeFile(path), bytes.substr(0, 100) + bytes.substr(200, 50));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  // A range past the end fails and leaves the source as it was.
  CFileCutter past;
  past.sourcePath = path;
  past.targetPath = path;
  past.AddRange(100, 100);
  EXPECT_FALSE(past.Cut());
  EXPECT_EQ(qem::testing::ReadWholeFile(path).size(), 150u);
}

}  // namespace
