// The document's jobs on the staged road (job server, kernel host, the soft token erika.p12,
// the dialogs answered by the dialog script): a TIFF signed with a detached signature that
// openssl cms accepts, its verification read into the report, and a PDF signature field
// verified through the same job; the report's text with its summary, icons and links.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/staged_road.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/kit/secure_api.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "pdf/signatures/signature_list.h"
#include "testing/pki/test_pki.h"
#include "testing/signed_pdfs.h"
#include "viewer/doc/pdf_signer.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/tests/staged_texts.h"
#include "platform/pdfkit/pdf_secure.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempFolder;
using viewer_test::StagedTexts;

// Drives CQemTiffDoc and CQemPdfSigner end to end against one staged road that the fixture's tests
// share, and checks the files they make with openssl, pdfsig and qpdf. A test works in its own
// temporary folder, opens a document, signs or verifies through the job server and then reads the
// report entries and text. Most hosts render a resource id as "text <id>", so the assertions look
// for ids instead of wording. AnswerVisibleQuestion swaps the dialog script of the whole process,
// so a test that uses it has to call ActivateFromEnvironment afterwards.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

// The road and the container name are static and live for the whole suite; the document, the
// warnings and the last report belong to a single test, so no report state passes from one test to
// the next.
class DocJobsRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string(),
                                          std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    // A non-fatal check, so the road is released below even when its servers did not end in time.
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without the
    // token's key.
    ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
    CQemTiffDoc::Host host;
    // Only text 2529 carries the %1 placeholder, which the report fills with the signer: the
    // result reads "text 2529 Erika Mustermann". Without it the tests could not see whether the
    // name reached the report.
    host.loadText = [](UINT id) { return "text " + std::to_string(id) + (id == 2529 ? " %1" : ""); };
    host.showWarning = [this](const std::string& text) { warnings.push_back(text); };
    host.showReport = [this](const std::string& text) { shownReport = text; };
    doc.SetHost(host);
  }

  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::string s_container;
  CQemTiffDoc doc;
  std::vector<std::string> warnings;
  std::string shownReport;
};

// A one-page PDF signed by openssl cms (erika) over the hand-cut ranges around its /Contents.
std::string JobsSignedPdf() {
  // Room for 8192 hex digits, that is a DER signature of up to 4096 bytes.
  const std::size_t hole = 8192;
  // The three ten-digit numbers reserve a fixed width, so the real ranges can be written later
  // without moving a byte of the file.
  const std::string placeholder = "/ByteRange [0 0000000000 0000000000 0000000000]";
  std::string pdf = "%PDF-1.4\n";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /FT /Sig /T (Unterschrift) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>",
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Erika Mustermann) "
      "/M (D:20240305143000+01'00') " + placeholder + " /Contents <" + std::string(hole, '0') + "> >>"};
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The cross-reference table needs the byte position at which an object starts, so it is taken
    // before the object is appended. Object numbers start at 1: bodies[0] becomes "1 0 obj".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    // A cross-reference entry must be exactly 20 bytes long: ten digits, a space, five digits, a
    // space, the letter, a space and the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Adding 10 to the start of "/Contents <" gives the position of "<", and close is the position
  // of ">". With open at 1000, close is 1000 + 8192 + 1 = 9193, so the signed ranges are bytes 0
  // to 999 and everything from 9194 on; both brackets stay outside.
  const std::size_t open = pdf.find("/Contents <") + 10, close = open + hole + 1;
  char ranges[64];
  std::snprintf(ranges, sizeof ranges, "%-10zu %-10zu %-10zu", open, close + 1, pdf.size() - close - 1);
  // "/ByteRange [0 " is 14 characters long, and three numbers of width 10 with two spaces make 32.
  // The left-aligned numbers are padded with blanks, so the replaced text keeps its length and the
  // offsets above stay right.
  pdf.replace(pdf.find(placeholder) + 14, 32, ranges);
  const std::string content = qem::testing::TempPath("jobs-content.bin");
  // Cut out only after the ranges are in place, because the ranges text is itself part of the
  // signed bytes.
  qem::testing::WriteWholeFile(content, pdf.substr(0, open) + pdf.substr(close + 1));
  const std::string p7s = qem::testing::TempPath("jobs-sig.p7s");
  const auto r = RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", content, "-signer",
                             qem::testing::PkiFile(qem::testing::kSignerCert), "-inkey",
                             qem::testing::PkiFile(qem::testing::kSignerKey), "-out", p7s});
  // The function returns a string, so googletest's ASSERT macros, which need a void function,
  // cannot be used here.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string hex;
  char pair[3];
  // The unsigned type matters: a negative char would be widened with its sign and print as more
  // than two digits.
  for (unsigned char c : qem::testing::ReadWholeFile(p7s)) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  // Overwrites the first digits of the hole and leaves the remaining zeros as padding, so the file
  // size and the signed ranges do not change. The hex must not be longer than the hole.
  pdf.replace(open + 1, hex.size(), hex);
  return pdf;
}

TEST_F(DocJobsRoad, TiffSignedDetachedThenVerifiedIntoTheReport) {
  TempFolder folder("doc-jobs-tiff");
  const std::string tiff = folder.File("doc.tif");
  const auto made = RunCommand({"convert", "-size", "80x60", "xc:white", "-fill", "black", "-draw",
                                "rectangle 10,10 40,40", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ASSERT_TRUE(doc.OnOpenDocument(tiff));
  EXPECT_FALSE(doc.HasSignatures());
  // Text 2501 stands for a document without signatures; a later test checks that it is absent for
  // signed files.
  EXPECT_NE(doc.UpdateReportText().find("text 2501"), std::string::npos) << "not signed yet";

  const DWORD signedResult = doc.SignWithJobServer();
  ASSERT_TRUE(CqemSucceeded(signedResult)) << std::hex << signedResult;
  ASSERT_TRUE(std::filesystem::exists(tiff + ".p7s"));
  // openssl checks the signature against the TIFF's own bytes. The option -noverify leaves out the
  // check of the signer's certificate chain, so the test CA need not be known to openssl.
  const auto verify = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", tiff + ".p7s",
                                  "-content", tiff, "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_TRUE(doc.HasSignatures());

  // Starts from an empty report, so the text below is the one shown before a verification: heading
  // 2502 and the link with id 100 that would start it.
  doc.Report().ResetReport();
  const std::string before = doc.UpdateReportText();
  EXPECT_NE(before.find("<B>text 2502<B>"), std::string::npos) << before;
  EXPECT_NE(before.find("<A:100><I:1><A>text 2518"), std::string::npos) << "the verify link: " << before;

  doc.VerifyWithJobServer();
  // One verification fills two kinds of entry: id 100 for the job as a whole and ids from 101 on
  // for single signers.
  const CqemSigReportEntry* whole = doc.Report().FindEntry(CqemSigReport::kLinkVerify);
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(whole->verified);
  const CqemSigReportEntry* first = doc.Report().FindEntry(101);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->signerName.find("Erika"), std::string::npos) << first->signerName;
  // The kernel's signing time stands as it wrote it, not read again as a PDF date.
  EXPECT_TRUE(std::regex_search(first->signingTime, std::regex(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")))
      << first->signingTime;
  // The heading changes from 2502 to 2503 once the result has arrived, and the report reaches the
  // host through showReport without a further call by the test.
  EXPECT_NE(shownReport.find("<B>text 2503<B>"), std::string::npos) << shownReport;
  EXPECT_NE(shownReport.find("text 2529 " + first->signerName), std::string::npos) << shownReport;
  // The icon is derived from the entry's status word through the same function the report uses, so
  // the test does not fix an icon number.
  EXPECT_NE(shownReport.find("<I:" + std::to_string(CqemSigReport::IconOf(first->status)) + ">"), std::string::npos);
}

TEST_F(DocJobsRoad, PdfFieldVerifiedThroughTheJobServer) {
  TempFolder folder("doc-jobs-pdf");
  const std::string pdf = folder.File("signed.pdf");
  qem::testing::WriteWholeFile(pdf, JobsSignedPdf());
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  ASSERT_TRUE(doc.HasSignatures());
  const std::string before = doc.UpdateReportText();
  // Heading 2508 belongs to PDF signatures, as 2502 did to the detached one. The field is offered
  // under link 201 with the signer's name before anything has been verified.
  EXPECT_NE(before.find("<B>text 2508<B>"), std::string::npos) << before;
  EXPECT_NE(before.find("<A:201><I:1><A>text 2529 Erika Mustermann"), std::string::npos) << before;
  // Selections count from 1 and report ids from kLinkField: selection 1 is field k = 0 and fills
  // entry 201 + 0 = 201.
  doc.VerifySelectedSignature(1);
  const CqemSigReportEntry* field = doc.Report().FindEntry(201);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->verified);
  EXPECT_FALSE(field->resultText.empty());
  EXPECT_NE(shownReport.find("text 2526"), std::string::npos) << shownReport;
  EXPECT_EQ(shownReport.find("text 2520"), std::string::npos) << "no longer offered as unverified";
  EXPECT_TRUE(warnings.empty());
  // Nothing is written next to the document.
  std::size_t files = 0;
  // Adds 1 for a regular file and 0 for anything else, so the total of 1 is the PDF itself.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// A status word is a failure when its two top bits are both set: 0xE100FFFC >> 30 is 3, while
// 0x80000000 >> 30 is 2 and does not count. Zero is a failure too, because it is the initial
// status of an entry, and a result that never arrived must not pass as valid.
bool IsFailure(DWORD word) { return word == 0 || (word >> 30) == 3; }

// Outside-made PDFs (pdfsig with NSS, openssl without /Name, certifications, updates after
// signing, forged ranges) in the viewer: every signature is listed with a label, and each
// field's verification gives the verdict of a strict validator.
TEST_F(DocJobsRoad, OutsideMadePdfsGetAStrictVerdictPerField) {
  // The viewer loads the kit at its start: encrypted files open through it.
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  TempFolder folder("doc-jobs-outside");
  const auto cases = qem::testing::MakeOutsideSignedPdfs(folder.path().string());
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature list read directly from the file is the yardstick: it gives the coverage, the
    // broken values and the later changes that the viewer's result texts are compared with.
    std::vector<qem::pdf::CPDFSignatureEntry> truth;
    ASSERT_TRUE(qem::pdf::ReadSignatures(c.path, truth));
    // A new document for each case instead of the fixture's, so entries of one file cannot satisfy
    // the checks of the next.
    CQemTiffDoc viewer;
    std::string report;
    CQemTiffDoc::Host host;
    host.loadText = [](UINT id) { return "text " + std::to_string(id); };
    host.showReport = [&report](const std::string& text) { report = text; };
    viewer.SetHost(host);
    ASSERT_TRUE(viewer.OnOpenDocument(c.path));
    std::vector<CPDFvDictionary*> fields;
    viewer.PdfReader().GetSignatureFields(fields);
    // c.valid holds one expected verdict per signature field, so a field the reader misses or
    // lists twice is noticed here.
    ASSERT_EQ(fields.size(), c.valid.size());
    EXPECT_EQ(viewer.UpdateReportText().find("text 2501"), std::string::npos) << "listed as signed";
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const std::string name = fields[k]->GetString("/T");
      SCOPED_TRACE("field " + name);
      // Labelled by /Name, else by the signer's certificate.
      const std::string label = viewer.PdfReader().GetSignatureLabel(fields[k]);
      EXPECT_TRUE(label.find("Mustermann") != std::string::npos || label.find("Forgerer") != std::string::npos) << label;
      if (c.aesEncrypted) {
        // Field names and dates of an AES file read as plain text.
        EXPECT_TRUE(name == "Erste" || name == "Leer") << name;
        EXPECT_TRUE(std::regex_match(label, std::regex(R"(\d\d\.\d\d\.20\d\d    .+)"))) << label;
      }
      // The reader and the signature list may order the fields differently, so they are matched by
      // name. From here on index selects from truth, c.valid and c.rangesHold, while k selects
      // from the viewer. With k = 1 and index = 0 the test verifies selection 2, reads entry 202
      // and expects c.valid[0].
      std::size_t index = 0;
      while (index < truth.size() && truth[index].fieldName != name) ++index;
      ASSERT_LT(index, truth.size());
      viewer.VerifySelectedSignature(static_cast<int>(k) + 1);
      const CqemSigReportEntry* entry = viewer.Report().FindEntry(CqemSigReport::kLinkField + static_cast<int>(k));
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->verified);
      // The verdict has to match in both directions: a valid signature reported as failed is as
      // wrong here as a forged one that is accepted.
      EXPECT_EQ(IsFailure(entry->status), !c.valid[index]) << std::hex << entry->status << " " << entry->resultText;
      // An earlier revision is told with the result.
      if (c.rangesHold[index] && !truth[index].coversWholeFile) {
        EXPECT_TRUE(entry->resultText.find("text 1166") != std::string::npos ||
                    entry->resultText.find("text 1167") != std::string::npos)
            << entry->resultText;
      }
      // A value that cannot be read is named so, not as ranges that do not fit.
      if (truth[index].valueBroken) {
        EXPECT_NE(entry->resultText.find("text 1165"), std::string::npos) << entry->resultText;
      }
      // A forbidden change is named by its cause's text, in the user's language.
      if (truth[index].changes.verdict == qem::pdf::CPDFLaterChanges::kForbidden) {
        // The text id is the base plus the numeric value of the cause, so the order of the cause
        // enumeration and the order of the texts in the resource library must stay in step.
        const std::string cause = "text " + std::to_string(CPDFViewDoc::kTextChangeCauseBase +
                                                           static_cast<UINT>(truth[index].changes.cause));
        EXPECT_NE(entry->resultText.find(cause), std::string::npos) << entry->resultText;
      }
    }
  }
}

// An AES file with a user password, signed twice by pdfsig: opened with the password the user
// gives, both fields are listed under their own names and verify valid.
TEST_F(DocJobsRoad, AnAesFileWithAUserPasswordIsVerifiedWithIt) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  TempFolder folder("doc-jobs-user-password");
  const std::string form = folder.File("form.pdf"), encrypted = folder.File("aes-user.pdf");
  qem::testing::WriteWholeFile(form, qem::testing::UnsignedPdf(false));
  // qpdf takes the user password, the owner password and the key length in this order.
  ASSERT_EQ(RunCommand({"qpdf", "--encrypt", "user-secret", "owner", "256", "--", form, encrypted}).exitCode, 0);
  const std::string first = folder.File("first.pdf"), second = folder.File("second.pdf");
  // The second signature is made on the output of the first, so the final file holds two
  // revisions. Both are signed with the owner password, while the viewer below knows only the user
  // password.
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), encrypted, first, "Erste", false, "owner"));
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), first, second, "Zweite", false, "owner"));
  CQemTiffDoc viewer;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT id) { return "text " + std::to_string(id); };
  int asked = 0;
  // Only the first question gets the password. The count of 1 checked below shows that it was
  // accepted at once.
  host.askPassword = [&asked] { return ++asked == 1 ? std::string("user-secret") : std::string(); };
  viewer.SetHost(host);
  ASSERT_TRUE(viewer.OnOpenDocument(second));
  EXPECT_EQ(asked, 1);
  std::vector<CPDFvDictionary*> fields;
  // GetSignatureFields fills the vector and also returns the number of fields.
  ASSERT_EQ(viewer.PdfReader().GetSignatureFields(fields), 2);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string name = fields[k]->GetString("/T");
    SCOPED_TRACE(name);
    // Readable names show that the strings were decrypted with the given password, since /T is a
    // string and so encrypted in such a file.
    EXPECT_TRUE(name == "Erste" || name == "Zweite");
    viewer.VerifySelectedSignature(static_cast<int>(k) + 1);
    const CqemSigReportEntry* entry = viewer.Report().FindEntry(CqemSigReport::kLinkField + static_cast<int>(k));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->verified);
    EXPECT_FALSE(IsFailure(entry->status)) << std::hex << entry->status << " " << entry->resultText;
  }
}

// A PDF with a signed field and a detached signature beside it: the list offers the detached
// signature first; the second line verifies the field.
TEST_F(DocJobsRoad, ListChoiceBetweenDetachedSignatureAndField) {
  TempFolder folder("doc-jobs-choice");
  const std::string pdf = folder.File("both.pdf");
  qem::testing::WriteWholeFile(pdf, JobsSignedPdf());
  std::vector<std::string> offered;
  int answer = 1;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT id) { return "text " + std::to_string(id); };
  // Captures by reference: the test reads the offered lines afterwards and changes the answer
  // between two calls without setting the host again. This host replaces the one from SetUp, so
  // shownReport and warnings are not filled in this test.
  host.chooseSignature = [&](const std::vector<std::string>& texts) {
    offered = texts;
    return answer;
  };
  doc.SetHost(host);
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  // The job server writes its signature as a file of its own, also for a PDF that already has a
  // signed field, which gives the document both kinds.
  ASSERT_TRUE(CqemSucceeded(doc.SignWithJobServer()));
  ASSERT_TRUE(doc.HasSignatureFile());
  // The value -1 names no signature, so the document asks the host's chooseSignature. The answer 1
  // leads to the entry of the first field, 201.
  doc.VerifySelectedSignature(-1);
  EXPECT_EQ(offered, (std::vector<std::string>{"05.03.2024    Erika Mustermann", "text 1250"}));
  const CqemSigReportEntry* field = doc.Report().FindEntry(201);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->verified);
  // Checked before the second choice, because entry 101 exists from then on.
  EXPECT_EQ(doc.Report().FindEntry(101), nullptr) << "the detached signature was not verified";
  answer = 0;
  doc.VerifySelectedSignature(-1);
  ASSERT_NE(doc.Report().FindEntry(101), nullptr) << "the first line is the detached signature";
}

// The number of signer infos openssl prints for a DER signed-data file.
int SignerCount(const std::string& path) {
  // The printed structure has one "signatureAlgorithm:" line per signer info, so counting them
  // counts the signers. The exit code is not looked at: output without such lines gives 0, which
  // fails the callers' comparisons.
  const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", path});
  int count = 0;
  // Moving on by one character after a hit keeps find from returning the same position forever.
  for (std::size_t at = 0; (at = printed.output.find("signatureAlgorithm:", at)) != std::string::npos; ++at) ++count;
  return count;
}

TEST_F(DocJobsRoad, ContainerOpensAsItsContentAndIsRebuiltWithBothSignatures) {
  TempFolder folder("doc-jobs-p7m");
  const std::string tiff = folder.File("page.tif");
  ASSERT_EQ(RunCommand({"convert", "-size", "60x40", "xc:red", tiff}).exitCode, 0);
  const std::string container = folder.File("page.tif.p7m");
  // The option -nodetach puts the TIFF inside the signed file; without it openssl would write only
  // the signature and there would be no content to open.
  const auto made = RunCommand({"openssl", "cms", "-sign", "-nodetach", "-binary", "-outform", "DER", "-in", tiff,
                                "-signer", qem::testing::PkiFile(qem::testing::kSignerCert), "-inkey",
                                qem::testing::PkiFile(qem::testing::kSignerKey), "-out", container});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ASSERT_EQ(SignerCount(container), 1);
  ASSERT_TRUE(doc.OnOpenDocument(container));
  EXPECT_TRUE(doc.IsTiffDocument());
  EXPECT_TRUE(doc.IsContainerContent());
  EXPECT_EQ(doc.GetContainerPath(), container);
  EXPECT_NE(doc.GetPathName(), container) << "the content is shown";
  // The document works on an extracted copy, which has to equal the packed TIFF byte for byte, or
  // the existing signature would not fit a rebuilt container.
  EXPECT_EQ(qem::testing::ReadWholeFile(doc.GetPathName()), qem::testing::ReadWholeFile(tiff));

  ASSERT_TRUE(CqemSucceeded(doc.SignWithJobServer()));
  // Signing alone leaves the container as it was; closing it packs the content and the signatures
  // together again. The backup made on the way must be gone afterwards.
  doc.CloseP7M();
  EXPECT_FALSE(std::filesystem::exists(container + ".bak"));
  EXPECT_EQ(SignerCount(container), 2) << "the container holds both signatures";
  // The content is inside, so no -content option is needed. openssl writes it to out.tif, which
  // shows that the rebuild did not alter it.
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-inform", "DER", "-in", container, "-noverify",
                                    "-binary", "-out", folder.File("out.tif")});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("out.tif")), qem::testing::ReadWholeFile(tiff));

  // A rebuild the kernel refuses (a signature file that is none) leaves the old container.
  const std::string before = qem::testing::ReadWholeFile(container);
  ASSERT_TRUE(doc.OnOpenDocument(container));
  ASSERT_TRUE(CqemSucceeded(doc.SignWithJobServer()));
  // Must come after SignWithJobServer, which writes this file; done earlier, the spoilt bytes
  // would be replaced by a real signature and the rebuild would succeed.
  qem::testing::WriteWholeFile(doc.GetPathName() + ".p7s", std::string("no signature"));
  doc.CloseP7M();
  EXPECT_EQ(qem::testing::ReadWholeFile(container), before);
  // The failed rebuild has to clear its backup as well, not only the successful one.
  EXPECT_FALSE(std::filesystem::exists(container + ".bak"));
}

// A one-page A4 PDF without signatures.
std::string JobsPlainPdf() {
  std::string pdf = "%PDF-1.4\n";
  const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Offsets are measured while the text grows, so the table is correct. Other tests rely on that
    // when they damage the offsets on purpose.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The module asks whether the signature is to be visible; the road's dialog script answers No, so
// the field is invisible (a visible one waits for its rectangle, which this test would hand over).
TEST_F(DocJobsRoad, PdfSignatureThroughTheModuleAndTheJobServer) {
  TempFolder folder("doc-jobs-sealer");
  const std::string pdf = folder.File("contract.pdf");
  qem::testing::WriteWholeFile(pdf, JobsPlainPdf());
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  CQemPdfSigner signer(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so",
                       StagedTexts("deuView.so"));
  // Create either finishes the signature in one call or stops with kWaitingForRectangle and keeps
  // the job open until it is called again with kResume. The test accepts both ways and requires
  // the same end result.
  CQemPdfSigner::Outcome outcome = signer.Create(doc, CQemPdfSigner::kStart);
  if (outcome == CQemPdfSigner::Outcome::kWaitingForRectangle) {
    EXPECT_TRUE(signer.IsJobOpen()) << "the job waits for the rectangle";
    // 80 by 30 at 20, 150 in the module's units (points times 1/2.8).
    CQemPdfSigner::SetRectangle(doc, 1, 20, 150, 80, 30);
    outcome = signer.Create(doc, CQemPdfSigner::kResume);
  }
  ASSERT_EQ(outcome, CQemPdfSigner::Outcome::kSigned) << signer.LastMessage();
  EXPECT_FALSE(signer.IsJobOpen());
  // pdfsig is an independent reader. Its line "Total document signed" says that the signature
  // covers the whole file and not just an earlier revision.
  const auto checked = RunCommand({"pdfsig", pdf});
  EXPECT_NE(checked.output.find("Signature is Valid."), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("Total document signed"), std::string::npos) << checked.output;
  const auto qpdf = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
  // The document shows the signed file again, with its signature in the report.
  EXPECT_EQ(doc.GetPathName(), pdf);
  ASSERT_TRUE(doc.HasSignatures());
  EXPECT_NE(doc.UpdateReportText().find("text 2508"), std::string::npos);
}

// The module's question answered in this process: Yes gives a visible signature.
void AnswerVisibleQuestion(const char* button) {
  // The first step presses the given button in the module's question; the eight steps after it
  // confirm further dialogs with OK.
  std::vector<platform::ui::DialogStep> steps = {{"Varentek Quillbox", {}, button}};
  for (int i = 0; i < 8; ++i) steps.push_back({"", {}, "IDOK"});
  // Replaces the script for the whole process. It stays in force until another one is activated,
  // so callers go back with ActivateFromEnvironment.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript(std::move(steps)));
}

// PDF numbers may be stored as integers or reals, and both are accepted. A missing array, a
// missing item or another type gives -1, which lies far from the positive corner values expected
// by the caller.
double NumberAt(CPDFvArray* array, int i) {
  CPDFvItem* item = array ? array->GetAt(i) : nullptr;
  if (!item || item->ItemType() != PDF_ITEM_NUMERIC) return -1;
  auto* number = static_cast<CPDFvNumeric*>(item);
  return number->IsInteger() ? number->GetInteger() : number->GetReal();
}

// An invisible signature, then a visible one at the place the user marked (handed over through
// the document's signature settings): both valid, the field where it was marked, and the
// settings gone afterwards.
// A PDF signature refused says why, in the viewer's language: the failure text with the code.
TEST_F(DocJobsRoad, ARefusedPdfSignatureNamesItsCode) {
  TempFolder folder("doc-jobs-refused");
  const std::string tiff = folder.File("page.tif");
  const auto made = RunCommand({"convert", "-size", "40x30", "xc:white", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ASSERT_TRUE(doc.OnOpenDocument(tiff));
  const std::pair<const char*, const char*> kLanguages[] = {
      {"deuView.so", "Die Signatur konnte nicht ausgef\xC3\xBChrt werden:\nFehlercode 0xE100FFFC"},
      {"engView.so", "The signature could not be made:\nError code 0xE100FFFC"}};
  for (const auto& [library, message] : kLanguages) {
    SCOPED_TRACE(library);
    // A signer receives its texts when it is built, so every language needs a new one; the
    // document can stay open.
    CQemPdfSigner signer(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so",
                         StagedTexts(library));
    // A TIFF has no place for a PDF signature field, so Create ends with a failure. No reason
    // follows the code in this message, unlike the refusals by the kit in the next test.
    EXPECT_EQ(signer.Create(doc, CQemPdfSigner::kStart), CQemPdfSigner::Outcome::kFailed);
    EXPECT_EQ(signer.LastMessage(), message);
  }
}

// A PDF the kit must not sign is shown, but its signature is refused: wrong cross-reference
// offsets (three byte edits) and AES encryption, which the kit reads but cannot write. The
// failure names the kit's code and says why, and the file stays as it was.
TEST_F(DocJobsRoad, APdfTheKitMustNotSignIsShownButRefusedWithTheKitsReason) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  TempFolder folder("doc-jobs-not-signed");
  // One refused file: its bytes, the code in the message and the reason in both languages, where
  // reason goes with deuView.so and english with engView.so.
  struct Case {
    std::string name;
    std::string bytes;
    const char* code;
    const char* reason;
    const char* english;
  };
  std::vector<Case> cases;
  // The temporary list lives until the loop ends, so its bytes can be moved into the cases instead
  // of copied.
  for (auto& c : qem::testing::WithWrongOffsets(JobsPlainPdf()))
    cases.push_back(
        {c.name, std::move(c.bytes), "0xFFFFD8E9", kPdfKitDamagedText,
         "The document's cross-reference table is faulty; the document is not signed."});
  qem::testing::WriteWholeFile(folder.File("plain.pdf"), JobsPlainPdf());
  const auto aes = RunCommand({"qpdf", "--encrypt", "", "owner", "256", "--", folder.File("plain.pdf"), folder.File("aes.pdf")});
  ASSERT_EQ(aes.exitCode, 0) << aes.output;
  cases.push_back(
      {"AES-256", qem::testing::ReadWholeFile(folder.File("aes.pdf")), "0xFFFFD8E8",
       kPdfKitCannotEncryptText,
       "The document is encrypted with AES; a signature can only be written into an unencrypted or "
       "RC4-encrypted document."});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is written anew for each case, so the document is opened again before the
    // signers run.
    const std::string pdf = folder.File("offer.pdf");
    qem::testing::WriteWholeFile(pdf, c.bytes);
    ASSERT_TRUE(doc.OnOpenDocument(pdf));
    const struct {
      const char* library;
      std::string message;
    } kLanguages[] = {
        {"deuView.so",
         std::string("Die Signatur konnte nicht ausgef\xC3\xBChrt werden:\nFehlercode ") + c.code +
             "\n" + c.reason},
        {"engView.so",
         std::string("The signature could not be made:\nError code ") + c.code + "\n" + c.english}};
    for (const auto& language : kLanguages) {
      SCOPED_TRACE(language.library);
      CQemPdfSigner signer(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so",
                           StagedTexts(language.library));
      // Answering No keeps the run from stopping to wait for a rectangle, so the refusal is what
      // ends Create.
      AnswerVisibleQuestion("IDNO");
      EXPECT_EQ(signer.Create(doc, CQemPdfSigner::kStart), CQemPdfSigner::Outcome::kFailed);
      // Restored right after Create and before the checks, so the script does not stay active for
      // later dialogs.
      platform::ui::DialogScript::ActivateFromEnvironment();
      EXPECT_EQ(signer.LastMessage(), language.message);
      // Compares the whole content: a refused signature must not even append to the file.
      EXPECT_EQ(qem::testing::ReadWholeFile(pdf), c.bytes);
      EXPECT_FALSE(signer.IsJobOpen());
    }
  }
}

TEST_F(DocJobsRoad, VisibleSignatureLandsAtTheMarkedRectangleBesideAnEarlierOne) {
  TempFolder folder("doc-jobs-visible");
  const std::string pdf = folder.File("offer.pdf");
  qem::testing::WriteWholeFile(pdf, JobsPlainPdf());
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  CQemPdfSigner signer(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so",
                       StagedTexts("deuView.so"));
  // The first signature is invisible, which gives the second run a file that already has a field
  // and a signed revision to preserve.
  AnswerVisibleQuestion("IDNO");
  ASSERT_EQ(signer.Create(doc, CQemPdfSigner::kStart), CQemPdfSigner::Outcome::kSigned) << signer.LastMessage();

  AnswerVisibleQuestion("IDYES");
  // With Yes the module needs a place for the field, so the first call ends here with the job
  // still open.
  ASSERT_EQ(signer.Create(doc, CQemPdfSigner::kStart), CQemPdfSigner::Outcome::kWaitingForRectangle);
  EXPECT_TRUE(signer.IsJobOpen());
  // 80 by 30 at 20, 150 in the module's units (page points times 1/2.8).
  CQemPdfSigner::SetRectangle(doc, 1, 20, 150, 80, 30);
  // SetRectangle does not reach the signer directly: it stores the place in the document's
  // signature settings, which the resumed call reads.
  ASSERT_NE(doc.PdfReader().SignatureSettings(), nullptr);
  // kResume continues the open job; kStart would begin a new one instead of using the rectangle
  // for this one.
  ASSERT_EQ(signer.Create(doc, CQemPdfSigner::kResume), CQemPdfSigner::Outcome::kSigned) << signer.LastMessage();
  platform::ui::DialogScript::ActivateFromEnvironment();
  EXPECT_FALSE(signer.IsJobOpen());
  EXPECT_EQ(doc.PdfReader().SignatureSettings(), nullptr) << "the settings served one signature";
  // The prepared copy is needed only while the job is open, so it has to be gone once the signed
  // file is in place.
  EXPECT_FALSE(std::filesystem::exists(signer.PreparedFile())) << "no prepared copy is left";

  const auto checked = RunCommand({"pdfsig", pdf});
  std::size_t valid = 0;
  for (std::size_t at = 0; (at = checked.output.find("Signature is Valid.", at)) != std::string::npos; ++at) ++valid;
  // Two hits mean that the second signature was added without breaking the first, whose ranges end
  // at the earlier revision.
  EXPECT_EQ(valid, 2u) << checked.output;
  EXPECT_NE(checked.output.find("Total document signed"), std::string::npos) << checked.output;
  const auto qpdf = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;

  std::vector<CPDFvDictionary*> fields;
  ASSERT_EQ(doc.PdfReader().GetSignatureFields(fields), 2);
  int visible = 0;
  for (CPDFvDictionary* field : fields) {
    // The invisible field of the first signature is passed over; its rectangle says nothing about
    // the marked place.
    if (!doc.PdfReader().IsVisibleSignatureField(field)) continue;
    ++visible;
    auto* rect = static_cast<CPDFvArray*>(field->Get("/Rect", true));
    ASSERT_NE(rect, nullptr);
    // The module's millimetres: 72/25.4 points each.
    const double scale = 72.0 / 25.4;
    // A PDF rectangle holds two corners, not a width and height: x 20 and 20 + 80 = 100, y 150 and
    // 150 + 30 = 180. At about 2.835 points per millimetre that is 56.7, 425.2, 283.5 and 510.2.
    const double expected[4] = {20 * scale, 150 * scale, 100 * scale, 180 * scale};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(NumberAt(rect, i), expected[i], 1.0) << "corner value " << i;
  }
  // Guards the loop above, which would pass without a single comparison if no field were visible.
  EXPECT_EQ(visible, 1);
}

}  // namespace
