// The plain exports as batch callers use them: the staged pdfsealer.so loaded by name, its
// batch signer's folders and variables, the install folder from the registry, and a document
// prepared, signed by openssl cms over the data file and embedded on the module's own road
// (the kit is not staged), judged by pdfsig and qpdf --check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::TempFolder;

// The plain exports, bound by name.
struct Sealer {
  // Clears the folders set before it, so it has to come ahead of the setters; set afterwards, they
  // hold for the batch.
  void (*initializeBatch)(DWORD);
  // Answers the length without the NUL and needs room for both. On 0 for a buffer that is too
  // small, the buffer keeps its old bytes.
  DWORD (*getInstallDir)(char*, DWORD);
  // From here on a BYTE answer is 1 for done and 0 for refused.
  BYTE (*setSignatureVariable)(const char*, const char*);
  BYTE (*setInputFileDir)(const char*);
  BYTE (*setOutputFileDir)(const char*);
  BYTE (*setTempFileDir)(const char*);
  BYTE (*verifyBaseComponents)();
  void (*reset)();
  DWORD (*selectToken)(char*, DWORD);
  // Takes a bare file name, looks it up in the input folder and leaves the bytes to be signed in
  // the temporary folder under that name plus ".tmp".
  BYTE (*prepareDocuments)(const char*, const char*);
  // Needs the ".tmp" file from prepareDocuments and the signature beside it as ".tmp.p7s", and
  // writes the signed document under its own name into the output folder.
  BYTE (*encodeDocuments)(const char*);
};

// The cast takes its type from the field f, so nothing compares the signature with the export. A
// field in Sealer must be changed together with the module's function, or the call goes wrong only
// at run time.
template <class F>
void Bind(HMODULE module, const char* name, F& f) {
  f = reinterpret_cast<F>(GetProcAddress(module, name));
  ASSERT_NE(f, nullptr) << name;
}

class PdfSealerPlain : public testing::Test {
 protected:
  void SetUp() override {
    // QEM_STAGE_DIR must name the folder that holds the staged module.
    m_module = LoadLibraryA((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str());
    ASSERT_NE(m_module, nullptr);
    Bind(m_module, "initializeBatch", s.initializeBatch);
    Bind(m_module, "getInstallDir", s.getInstallDir);
    Bind(m_module, "setSignatureVariable", s.setSignatureVariable);
    Bind(m_module, "setInputFileDir", s.setInputFileDir);
    Bind(m_module, "setOutputFileDir", s.setOutputFileDir);
    Bind(m_module, "setTempFileDir", s.setTempFileDir);
    Bind(m_module, "verifyBaseComponents", s.verifyBaseComponents);
    Bind(m_module, "reset", s.reset);
    Bind(m_module, "selectToken", s.selectToken);
    Bind(m_module, "prepareDocuments", s.prepareDocuments);
    Bind(m_module, "encodeDocuments", s.encodeDocuments);
    // The module keeps its batch signer between calls and is not unloaded here, so without this a
    // test would start with the folders and variables of the one before.
    s.reset();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp. If the library did not load,
    // the pointer is still null.
    if (s.reset) s.reset();
  }

  HMODULE m_module = nullptr;
  // The braces set every pointer to null, which the check in TearDown relies on.
  Sealer s{};
};

// Makes a detached DER signature, as openssl cms does unless told otherwise. With -binary the
// bytes are digested as they are; line-end conversion would break the digest of a PDF. The output
// name matters, since encodeDocuments picks the signature up beside the data file. A failed
// assertion leaves only this helper, and the calling test runs on.
void SignWithOpenssl(const std::string& dataFile) {
  const auto signing = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", dataFile, "-outform", "DER", "-out",
                                   dataFile + ".p7s", "-signer", qem::testing::PkiFile(qem::testing::kSignerCert),
                                   "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
  ASSERT_EQ(signing.exitCode, 0) << signing.output;
}

TEST_F(PdfSealerPlain, InstallFolderFromTheRegistry) {
  char buffer[256];
  // A known filling shows later whether a refused call wrote into the buffer.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(s.getInstallDir(buffer, sizeof buffer), 0u) << "no key yet";
  EXPECT_EQ(s.getInstallDir(nullptr, 10), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::string folder = "/opt/quillbox/";
  // The size counts the NUL, as registry strings are stored with it.
  ASSERT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1)),
            ERROR_SUCCESS);
  // The folder text has 14 characters, so 14 bytes are one too few and 15 are just enough; the
  // answer then is 14.
  EXPECT_EQ(s.getInstallDir(buffer, static_cast<DWORD>(folder.size())), 0u) << "no room for the NUL";
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(s.getInstallDir(buffer, static_cast<DWORD>(folder.size() + 1)), folder.size());
  EXPECT_STREQ(buffer, folder.c_str());
  // The same bytes under another type are refused, although the text has nothing to expand. This
  // also shows that the value found before is not served from a cache.
  ASSERT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1)),
            ERROR_SUCCESS);
  EXPECT_EQ(s.getInstallDir(buffer, sizeof buffer), 0u) << "only REG_SZ";
  RegCloseKey(key);
}

// Prepared, signed over the data file, embedded: out/a.pdf is valid; the same file twice gives
// a second valid signature. initializeBatch clears what was set; a missing prepared document
// is refused.
TEST_F(PdfSealerPlain, PreparedSignedAndEmbeddedOnTheModulesOwnRoad) {
  TempFolder in("sealer-in"), temp("sealer-temp"), out("sealer-out");
  qem::testing::WriteWholeFile(in.File("a.pdf"), qem::testing::OnePagePdf());
  // A lambda because the same settings are made twice, before and after initializeBatch. An
  // assertion that fails in it ends the lambda, not the test.
  const auto setUp = [&] {
    ASSERT_EQ(s.setInputFileDir(in.path().c_str()), 1);
    ASSERT_EQ(s.setTempFileDir(temp.path().c_str()), 1);
    ASSERT_EQ(s.setOutputFileDir(out.path().c_str()), 1);
    ASSERT_EQ(s.setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"), 1);
    ASSERT_EQ(s.setSignatureVariable("SIGNERNAME", "Erika Mustermann"), 1);
    // This file is never created: a template path that leads nowhere is accepted, and preparing
    // goes on without requested fields.
    ASSERT_EQ(s.setSignatureVariable("SIG_TEMPLATE_FILE", temp.File("none.cfg").c_str()), 1);
  };
  setUp();
  s.initializeBatch(0);
  EXPECT_EQ(s.prepareDocuments("a.pdf", nullptr), 0) << "initializeBatch emptied the folders";
  setUp();
  EXPECT_EQ(s.encodeDocuments("a.pdf"), 0) << "not prepared yet";
  ASSERT_EQ(s.prepareDocuments("a.pdf", nullptr), 1);
  ASSERT_TRUE(fs::exists(temp.File("a.pdf.tmp")));
  // The data file holds just the bytes the signature covers, without the gap for it, so openssl
  // can sign it whole.
  SignWithOpenssl(temp.File("a.pdf.tmp"));
  ASSERT_EQ(s.encodeDocuments("a.pdf"), 1);
  const auto verified = RunCommand({"pdfsig", out.File("a.pdf")});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
  // Validity alone would not show that the byte ranges reach over the whole file; this line of
  // pdfsig does.
  EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
  const auto check = RunCommand({"qpdf", "--check", out.File("a.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  // Signed again from the signed output: both signatures stay valid.
  ASSERT_EQ(s.setInputFileDir(out.path().c_str()), 1);
  // A folder of its own, because the first output is now the input and must not be overwritten.
  TempFolder out2("sealer-out2");
  ASSERT_EQ(s.setOutputFileDir(out2.path().c_str()), 1);
  ASSERT_EQ(s.prepareDocuments("a.pdf", nullptr), 1);
  // Preparing again replaced the data file, so the earlier signature no longer fits and a new one
  // is needed.
  SignWithOpenssl(temp.File("a.pdf.tmp"));
  ASSERT_EQ(s.encodeDocuments("a.pdf"), 1);
  const auto twice = RunCommand({"pdfsig", out2.File("a.pdf")});
  EXPECT_NE(twice.output.find("Signature #2"), std::string::npos) << twice.output;
  // Counting both is the point: the first signature stays valid only if the second is appended
  // without touching the bytes the first one covers.
  std::size_t valid = 0;
  for (std::size_t at = twice.output.find("Signature is Valid."); at != std::string::npos;
       at = twice.output.find("Signature is Valid.", at + 1))
    ++valid;
  EXPECT_EQ(valid, 2u) << twice.output;
}

// Five "Unterschrift" on two pages, Helvetica.
std::string FiveWordsPdf() {
  // Three of the five words are on this page, with "Datum" between the first two as a word that
  // must not be matched. The first two places are therefore at 72/700 and 100/400.
  const std::string page1 = "BT /F1 12 Tf 72 700 Td (Unterschrift) Tj ET BT /F1 12 Tf 300 650 Td (Datum) Tj ET "
                            "BT /F1 10 Tf 100 400 Td (Unterschrift) Tj ET BT /F1 10 Tf 100 200 Td (Unterschrift) Tj ET";
  const std::string page2 = "BT /F1 14 Tf 50 500 Td (Unterschrift) Tj ET BT /F1 14 Tf 50 300 Td (Unterschrift) Tj ET";
  // The references inside count on the position in this list, starting at 1: the pages are 3 and
  // 4, their contents 5 and 6, the font 7. Inserting an object means renumbering them.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Length " + std::to_string(page1.size()) + " >>\nstream\n" + page1 + "\nendstream",
      "<< /Length " + std::to_string(page2.size()) + " >>\nstream\n" + page2 + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  return qem::testing::ClassicPdf(objects);
}

// The template's [Auto] Text found five times with Count 2: two empty fields at the first two
// places pdftotext reports, named after [Auto] Name and the count; the document still signs.
// The module runs in its caller's process: under the German locale a size in centimetres with
// a fraction (5.5 x 1.5) is read whole and the /Rect keeps its points.
TEST_F(PdfSealerPlain, FieldsAtTheTemplatesTextBeforePreparing) {
  // A bare number is in centimetres, "pt" means points. 5.5 cm are 5.5 * 72 / 2.54, about 155.9
  // points; a reader that expects the German decimal comma would stop at 5 and give about 141.7.
  const struct {
    const char* locale;
    const char* size;      // the template's Width and Height
    double width, height;  // in points
  } kCases[] = {{"C.UTF-8", "Width=100pt\nHeight=30pt\n", 100.0, 30.0},
                {"de_DE.UTF-8", "Width=5.5\nHeight=1.5\n", 5.5 * 72 / 2.54, 1.5 * 72 / 2.54},
                {"de_DE.UTF-8", "Width=120.5pt\nHeight=30pt\n", 120.5, 30.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.size);
    // The fixture resets once per test, not per case, so each case clears the state itself.
    s.reset();
    TempFolder in("sealer-auto-in"), temp("sealer-auto-temp"), out("sealer-auto-out");
    qem::testing::WriteWholeFile(in.File("a.pdf"), FiveWordsPdf());
    qem::testing::WriteWholeFile(temp.File("qemSignature.cfg"),
                                 std::string("[Auto]\nText=Unterschrift\nCount=2\n") + c.size);
    {
      // Kept to this block because the sscanf calls further down read with %lf, which follows the
      // process locale and would stop at the decimal point under the German one.
      qem::testing::ProcessLocale process(c.locale);
      ASSERT_TRUE(process.Active());
      ASSERT_EQ(s.setInputFileDir(in.path().c_str()), 1);
      ASSERT_EQ(s.setTempFileDir(temp.path().c_str()), 1);
      ASSERT_EQ(s.setOutputFileDir(out.path().c_str()), 1);
      ASSERT_EQ(s.setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"), 1);
      ASSERT_EQ(s.setSignatureVariable("SIGNERNAME", "Erika Mustermann"), 1);
      ASSERT_EQ(s.setSignatureVariable("SIG_TEMPLATE_FILE", temp.File("qemSignature.cfg").c_str()),
                1);
      ASSERT_EQ(s.prepareDocuments("a.pdf", nullptr), 1);
      EXPECT_FALSE(fs::exists(temp.File("a.pdf"))) << "the copy with the fields is removed again";
      SignWithOpenssl(temp.File("a.pdf.tmp"));
      ASSERT_EQ(s.encodeDocuments("a.pdf"), 1);
    }
    const auto verified = RunCommand({"pdfsig", out.File("a.pdf")});
    EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
    const auto check = RunCommand({"qpdf", "--check", out.File("a.pdf")});
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // Where pdftotext sees the first two words.
    const auto boxes = RunCommand({"pdftotext", "-bbox", in.File("a.pdf"), "-"});
    // pdftotext measures from the top of the page, so yMax is the lower edge of the word.
    std::vector<std::pair<double, double>> places;  // xMin, yMax (top-left origin)
    for (std::size_t at = boxes.output.find("<word "); at != std::string::npos && places.size() < 2;
         at = boxes.output.find("<word ", at + 1)) {
      double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
      std::sscanf(boxes.output.c_str() + at,
                  "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &xMin, &yMin, &xMax,
                  &yMax);
      // The word's text follows the closing bracket of its tag. Comparing its 12 characters passes
      // over "Datum".
      if (boxes.output.compare(boxes.output.find('>', at) + 1, 12, "Unterschrift") == 0)
        places.emplace_back(xMin, yMax);
    }
    ASSERT_EQ(places.size(), 2u);
    const std::string signedBytes = qem::testing::ReadFileOrEmpty(out.File("a.pdf"));
    // The third round checks that no further field was made, although three more words would
    // match.
    for (int n = 1; n <= 3; ++n) {
      const std::size_t field = signedBytes.find("/T (Unterschrift " + std::to_string(n) + ")");
      if (n == 3) {
        EXPECT_EQ(field, std::string::npos) << "Count 2 makes two";
        continue;
      }
      ASSERT_NE(field, std::string::npos) << n;
      // Takes the first /Rect behind the name, so the check depends on /T being written ahead of
      // /Rect.
      const std::size_t rect = signedBytes.find("/Rect [", field);
      ASSERT_NE(rect, std::string::npos) << n;
      const std::string written = signedBytes.substr(rect, signedBytes.find(']', rect) + 1 - rect);
      // Only points are allowed as decimal signs: a comma from the German locale would make the
      // array unreadable as PDF.
      EXPECT_TRUE(
          std::regex_match(written, std::regex(R"(/Rect \[-?\d+(\.\d+)?( -?\d+(\.\d+)?){3}\])")))
          << written;
      double x = 0, y = 0, x2 = 0, y2 = 0;
      ASSERT_EQ(std::sscanf(written.c_str(), "/Rect [%lf %lf %lf %lf]", &x, &y, &x2, &y2), 4);
      EXPECT_NEAR(x, places[n - 1].first, 0.5);
      // PDF counts from the bottom of the 842 point page: a yMax of 145 becomes a lower edge of
      // 697. Half a point is allowed here because the place is measured by another program, while
      // the size below must match the template closely.
      EXPECT_NEAR(y, 842.0 - places[n - 1].second, 0.5);
      EXPECT_NEAR(x2 - x, c.width, 0.01);
      EXPECT_NEAR(y2 - y, c.height, 0.01);
    }
  }
}

TEST_F(PdfSealerPlain, FoldersAndTokenChoiceWithoutAJobServer) {
  EXPECT_EQ(s.verifyBaseComponents(), 1);
  s.reset();
  // A second reset with nothing left to clear must do no harm.
  s.reset();
  EXPECT_EQ(s.setTempFileDir(nullptr), 1) << "a new batch signer after reset";
  // Unlike getInstallDir with too little room, selectToken overwrites the buffer, so old text in
  // it cannot pass for a choice.
  char buffer[64] = "stale";
  EXPECT_EQ(s.selectToken(buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], '\0') << "no choice: an empty text";
  EXPECT_EQ(s.selectToken(nullptr, 10), 0u);
  TempFolder in("sealer-missing");
  // The setter takes a folder that does not exist; the refusal comes only when a document is
  // prepared.
  ASSERT_EQ(s.setInputFileDir((in.path() / "gone").c_str()), 1);
  ASSERT_EQ(s.setTempFileDir(in.path().c_str()), 1);
  EXPECT_EQ(s.prepareDocuments("a.pdf", nullptr), 0) << "the input folder does not exist";
}

// A document without requested fields needs no change and is prepared as given: with the
// temporary folder being the input folder the input is not rewritten (its time stays), no part
// file is left, a PDF 1.4 header stays "%PDF-1.4", and the document prepared from it signs
// valid. A header "%pdf-1.4" in other letter case is set back through the kit's copy, which
// replaces the input whole. A missing input is refused and nothing is written.
TEST_F(PdfSealerPlain, DocumentWithoutFieldsSavedThroughTheKitInPlace) {
  TempFolder in("sealer-inplace"), out("sealer-inplace-out");
  const std::string original = qem::testing::OnePagePdf();
  qem::testing::WriteWholeFile(in.File("a.pdf"), original);
  // A full day back, so that a rewrite shows even where file times are coarse.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(in.File("a.pdf"), past);
  ASSERT_EQ(s.setInputFileDir(in.path().c_str()), 1);
  ASSERT_EQ(s.setTempFileDir(in.path().c_str()), 1);
  ASSERT_EQ(s.setOutputFileDir(out.path().c_str()), 1);
  ASSERT_EQ(s.setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE"), 1);
  ASSERT_EQ(s.setSignatureVariable("SIG_TEMPLATE_FILE", in.File("none.cfg").c_str()), 1);
  ASSERT_EQ(s.setSignatureVariable("SIGNERNAME", "Erika Mustermann"), 1);
  ASSERT_EQ(s.prepareDocuments("a.pdf", nullptr), 1);
  const std::string copy = qem::testing::ReadFileOrEmpty(in.File("a.pdf"));
  EXPECT_EQ(copy.substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(copy, original) << "the kit's save of an unchanged document is the document";
  EXPECT_EQ(fs::last_write_time(in.File("a.pdf")), past) << "an unchanged document is not re-saved";
  EXPECT_FALSE(fs::exists(in.File("a.pdf.part")));
  SignWithOpenssl(in.File("a.pdf.tmp"));
  ASSERT_EQ(s.encodeDocuments("a.pdf"), 1);
  const auto verified = RunCommand({"pdfsig", out.File("a.pdf")});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;

  // Makes sure that exactly the header is exchanged by the substr(8) that follows.
  ASSERT_EQ(original.substr(0, 8), "%PDF-1.4");
  qem::testing::WriteWholeFile(in.File("b.pdf"), "%pdf-1.4" + original.substr(8));
  ASSERT_EQ(s.prepareDocuments("b.pdf", nullptr), 1);
  // The two files differed only in the header, so equality also proves that the rest was copied
  // completely.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(in.File("b.pdf")), original) << "header set back";
  EXPECT_FALSE(fs::exists(in.File("b.pdf.part")));

  EXPECT_EQ(s.prepareDocuments("gone.pdf", nullptr), 0);
  EXPECT_FALSE(fs::exists(in.File("gone.pdf")));
  EXPECT_FALSE(fs::exists(in.File("gone.pdf.part")));
}

}  // namespace
