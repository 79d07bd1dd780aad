// The two passes of a signature: prepare (B.tmp, B.tmp.idx), openssl cms -sign as the signing
// module does it, embed; the signed files judged by pdfsig and qpdf --check. Refusals leave
// neither output nor work files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "pdf/document/cross_reference_check.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/kit/secure_api.h"
#include "pdf/tests/pdf_test_support.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::FixturePath;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// One page with an empty invisible signature field (and, when asked, a second empty one).
std::string EmptyFieldPdf(int fields) {
  std::string refs = "4 0 R";
  // ClassicPdf numbers the objects by their place, so index 0 becomes object 1. The catalog's
  // place stays empty until the list of fields is known.
  std::vector<std::string> objects = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] "
                                      "/F 132 /P 3 0 R >>"};
  if (fields > 1) {
    // The page has to name the second widget in /Annots as well. The new field becomes object 5 by
    // being pushed behind the four others.
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>";
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Zweite) /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    refs += " 5 0 R";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> >>";
  return ClassicPdf(objects);
}

// Signs B.tmp into B.tmp.p7s with Erika's key, as the signing module does.
void SignWithErika(const std::string& base) {
  // Without -nodetach openssl makes a detached signature, so the .p7s holds no copy of the
  // content. -binary keeps the bytes of B.tmp as they are: a translated line end would give a
  // digest that doesn't fit the ranges.
  const auto signing = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", base + ".tmp", "-outform", "DER",
                                   "-out", base + ".tmp.p7s", "-signer", qem::testing::PkiFile(qem::testing::kSignerCert),
                                   "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
  // In a helper this ASSERT leaves the helper and not the test that called it. The test goes on
  // with the failure recorded.
  ASSERT_EQ(signing.exitCode, 0) << signing.output;
}

// Runs the first pass with a document of its own that is gone when the call returns. What the
// second pass needs must therefore be in the files at the base path. The result is that of
// PrepareSignature, or -2 when the input doesn't load, so a refused load is not mistaken for the
// -1 of a refused prepare.
int Prepare(const std::string& input, const std::string& base, const std::string& tempDir,
            const char* sigFileSize = nullptr, const char* mode = "SIGNCREATION_FILLINVISIBLE") {
  CPDFDoc doc;
  if (!doc.Load(input.c_str())) return -2;
  doc.SetTempDir(tempDir.c_str());
  doc.SetProperty("SIG_CREATION_MODE", mode);
  // No test writes none.cfg, so the signature is prepared without a template.
  doc.SetProperty("SIG_TEMPLATE_FILE", (tempDir + "/none.cfg").c_str());
  // A null size leaves the property unset, and the default room applies.
  if (sigFileSize) doc.SetProperty("SIG_FILE_SIZE", sigFileSize);
  doc.SetSignerName("Erika Mustermann");
  return doc.PrepareSignature(base.c_str());
}

// No PDF is loaded here: the second pass finds its input through the base path, as B.tmp,
// B.tmp.idx and B.tmp.p7s. It can therefore run in another document object, as it does in these
// tests.
int Embed(const std::string& base, const std::string& output, const std::string& tempDir) {
  CPDFDoc doc;
  doc.SetTempDir(tempDir.c_str());
  return doc.EmbedSignature(base.c_str(), output.c_str());
}

// Goes through prepare, sign and embed twice, the second time on the output of the first. The work
// folder is checked after both passes of the first round, because temporary files must not outlive
// a pass.
TEST(PdfSigningPasses, FilledInvisibleFieldIsValidAndSignedAgainKeepsTheFirst) {
  TempFolder folder("passes-fill");
  TempFolder work("passes-fill-work");
  WriteWholeFile(folder.File("in.pdf"), EmptyFieldPdf(2));
  const std::string base = folder.File("B");
  ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string()), 0);
  EXPECT_TRUE(std::filesystem::exists(base + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(base + ".tmp.idx"));
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  SignWithErika(base);
  ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));

  // qpdf --check also ends with a code other than 0 for mere warnings, so this asks for more than
  // a file that can be opened.
  const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // -nocert leaves out the check of the certificate, which comes from the test's own PKI. What is
  // judged is the signature over the file.
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
  EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;

  // The second empty field, signed behind the first signature.
  const std::string base2 = folder.File("C");
  // The signed file is the input now, and one of its two fields is still empty. The new signature
  // has to be appended as an update: rewriting earlier bytes would break the first signature.
  ASSERT_EQ(Prepare(folder.File("signed.pdf"), base2, work.path().string()), 0);
  SignWithErika(base2);
  ASSERT_EQ(Embed(base2, folder.File("twice.pdf"), work.path().string()), 0);
  const auto twice = RunCommand({"pdfsig", "-nocert", folder.File("twice.pdf")});
  EXPECT_NE(twice.output.find("Signature #2"), std::string::npos) << twice.output;
  std::size_t valid = 0;
  for (std::size_t at = twice.output.find("Signature is Valid."); at != std::string::npos;
       at = twice.output.find("Signature is Valid.", at + 1))
    ++valid;
  // Both signatures must verify, the first over its own shorter part of the file and the second
  // over the whole.
  EXPECT_EQ(valid, 2u) << twice.output;
  // Just the last signature reaches the end of the file. For one that doesn't, pdfsig writes "Not
  // total document signed" with a small t, which this search does not match.
  EXPECT_NE(twice.output.find("Total document signed"), std::string::npos) << twice.output;
  EXPECT_EQ(RunCommand({"qpdf", "--check", folder.File("twice.pdf")}).exitCode, 0);
}

struct InvisibleCase {
  const char* name;
  const char* version;
  bool form;
  // The text of the annotation flags expected in the prepared file. 132 is 4 for Print and 128 for
  // Locked.
  const char* flags;
  const char* mode;
};

// The three inputs differ in the header version and in whether the catalog has a form. The last
// row asks to fill a field where there is none, and gets the result of the create mode with the
// same version.
const InvisibleCase kInvisibleCases[] = {
    {"PDF 1.4 without a form", "1.4", false, "/F 4", "SIGNCREATION_CREATEINVISIBLE"},
    {"PDF 1.5 without a form", "1.5", false, "/F 132", "SIGNCREATION_CREATEINVISIBLE"},
    {"PDF 1.5 with an empty form", "1.5", true, "/F 132", "SIGNCREATION_CREATEINVISIBLE"},
    {"fill mode without a form falls back to a new field", "1.5", false, "/F 132", "SIGNCREATION_FILLINVISIBLE"},
};

TEST(PdfSigningPasses, NewInvisibleSignaturesAreValid) {
  for (const InvisibleCase& c : kInvisibleCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("passes-create");
    TempFolder work("passes-create-work");
    WriteWholeFile(folder.File("in.pdf"),
                   ClassicPdf({c.form ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>"
                                      : "<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                              "", c.version));
    const std::string base = folder.File("B");
    ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string(), nullptr, c.mode), 0);
    // The input has no annotation, so flags found in B.tmp come from the field that the prepare
    // added.
    EXPECT_NE(qem::testing::ReadWholeFile(base + ".tmp").find(c.flags), std::string::npos);
    SignWithErika(base);
    ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
    const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
    EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
    EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;
    // The input names no field either. The name pdfsig shows is the one the prepare gives to a new
    // field.
    EXPECT_NE(sig.output.find("Unterschrift"), std::string::npos) << sig.output;
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
}

TEST(PdfSigningPasses, TheBasePathOnAnotherFileSystem) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempFolder folder("passes-device");
  TempFolder work("passes-device-work");
  WriteWholeFile(folder.File("in.pdf"), EmptyFieldPdf(1));
  // /dev/shm is shared by the processes of the machine, so the process id keeps two runs at the
  // same time apart. A rename can't cross file systems, so files that go between this base and the
  // folders on another one have to be copied.
  const std::string base = "/dev/shm/qem-pdf-passes-" + std::to_string(getpid());
  ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string()), 0);
  SignWithErika(base);
  EXPECT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
  // The base lies outside the test's folders, so its three files are removed here by hand.
  for (const char* end : {".tmp", ".tmp.idx", ".tmp.p7s"}) std::filesystem::remove(base + end);
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
}

// Covers the limit of the room from both sides: a signature above it is refused without touching
// an output, and one that fills the room exactly is embedded.
TEST(PdfSigningPasses, ASignatureLargerThanTheHoleWritesNothing) {
  TempFolder folder("passes-big");
  TempFolder work("passes-big-work");
  WriteWholeFile(folder.File("in.pdf"), EmptyFieldPdf(1));
  const std::string base = folder.File("B");
  // A stale B.tmp of an earlier run is replaced whole.
  WriteWholeFile(base + ".tmp", std::string(100000, 'x'));
  ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string(), "100"), 0);
  // The stale file had 100000 bytes, far more than this small PDF takes. Writing over its
  // beginning without cutting it would leave the old tail and the old size.
  EXPECT_LT(std::filesystem::file_size(base + ".tmp"), 100000u);
  SignWithErika(base);
  // The refusals below prove something just when the signature really is larger than the room of
  // 100 bytes.
  ASSERT_GT(std::filesystem::file_size(base + ".tmp.p7s"), 100u);
  {
    // Refused as too large, by the room the index gives.
    CPDFDoc doc;
    doc.SetTempDir(work.path().string().c_str());
    // The room is read back through the base path, by a document that has loaded no PDF. A caller
    // can ask for it before it embeds.
    EXPECT_EQ(doc.ReservedSignatureBytes(base.c_str()), 100);
    EXPECT_EQ(doc.EmbedSignature(base.c_str(), folder.File("signed.pdf").c_str()), -1);
    EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorSignatureTooLarge);
  }
  // The same refusal through a new document, since the files at the base path are still there
  // after the first one.
  EXPECT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.File("signed.pdf")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("signed.pdf.part")));
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  // An output of an earlier run stays whole when the embed fails.
  WriteWholeFile(folder.File("earlier.pdf"), "earlier output");
  // The output may be replaced just after the new file is complete. Opening the old one for
  // writing first would already have lost its content when the signature turns out too large.
  EXPECT_EQ(Embed(base, folder.File("earlier.pdf"), work.path().string()), -1);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder.File("earlier.pdf")), "earlier output");
  EXPECT_FALSE(std::filesystem::exists(folder.File("earlier.pdf.part")));
  // One byte of room more than the signature needs is fine.
  const auto size = std::filesystem::file_size(base + ".tmp.p7s");
  // The room is set to the measured size of the signature, so a signature of that size fills it to
  // the last byte.
  ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string(), std::to_string(size).c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(base + ".tmp.p7s")) << "a prepare starts without the earlier signature";
  SignWithErika(base);
  // The signature is made anew and its size may differ from the measured one. The embed is checked
  // when the sizes agree, because a longer signature would rightly be refused.
  if (std::filesystem::file_size(base + ".tmp.p7s") == size) {
    EXPECT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
  }
}

// A file whose cross-reference offsets are wrong opens through the repair road, but no signing
// pass builds on it: refused with the cross-reference code, nothing written. Well-formed files
// of every structure pass the same check.
TEST(PdfSigningPasses, WrongCrossReferenceOffsetsAreRefusedWithoutAFileWritten) {
  // These files have to pass, so that the check doesn't refuse valid structures: classic tables,
  // several revisions, cross-reference streams, object streams, hybrid and linearized files.
  for (const char* fixture : {"classic.pdf", "revisions.pdf", "mixed.pdf", "xref-stream.pdf", "objstm.pdf",
                              "forms-objstm.pdf", "hybrid.pdf", "linearized.pdf"}) {
    SCOPED_TRACE(fixture);
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(FixturePath(fixture).c_str()));
    EXPECT_TRUE(qem::pdf::CrossReferenceHolds(doc));
  }
  TempFolder folder("passes-wrong-offsets");
  TempFolder work("passes-wrong-offsets-work");
  const std::string good = EmptyFieldPdf(1);
  for (const auto& c : qem::testing::WithWrongOffsets(good)) {
    SCOPED_TRACE(c.name);
    // Guards the case itself: a variant equal to the good file would have nothing to refuse.
    ASSERT_NE(c.bytes, good);
    const std::string input = folder.File("wrong.pdf");
    WriteWholeFile(input, c.bytes);
    CPDFDoc doc;
    // The load succeeds although the offsets are wrong, so a caller can't rely on Load to keep
    // such a file away from signing. The prepare has to check by itself.
    ASSERT_TRUE(doc.Load(input.c_str()));
    EXPECT_FALSE(qem::pdf::CrossReferenceHolds(doc));
    // The settings are made here and not through Prepare, because the error code is read from this
    // same document afterwards.
    doc.SetTempDir(work.path().string().c_str());
    doc.SetProperty("SIG_CREATION_MODE", "SIGNCREATION_FILLINVISIBLE");
    doc.SetProperty("SIG_TEMPLATE_FILE", (work.path().string() + "/none.cfg").c_str());
    EXPECT_EQ(doc.PrepareSignature(folder.File("B").c_str()), -1);
    EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorXref);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    EXPECT_FALSE(std::filesystem::exists(folder.File("B.tmp")));
    EXPECT_EQ(qem::testing::ReadWholeFile(input), c.bytes);
  }
  // The same document as written is prepared.
  WriteWholeFile(folder.File("good.pdf"), good);
  // The counterpart to the refusals: with the same mode and no template, the unchanged file is
  // prepared, so it is the wrong offsets that were refused above.
  EXPECT_EQ(Prepare(folder.File("good.pdf"), folder.File("G"), work.path().string()), 0);
}

// A page tree that contains itself gets no signature even from a caller that took the refused
// load for a document: the prepare answers the loop's code and writes nothing.
TEST(PdfSigningPasses, APageTreeThatContainsItselfIsNotPrepared) {
  TempFolder folder("passes-page-loop");
  TempFolder work("passes-page-loop-work");
  for (const auto& c : qem::testing::LoopingPageTrees()) {
    SCOPED_TRACE(c.name);
    const std::string input = folder.File("loop.pdf");
    WriteWholeFile(input, c.bytes);
    CPDFDoc doc;
    // The false result is ignored on purpose and the same document is used further, as a careless
    // caller would do.
    EXPECT_FALSE(doc.Load(input.c_str()));
    doc.SetTempDir(work.path().string().c_str());
    doc.SetProperty("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
    doc.SetProperty("SIG_TEMPLATE_FILE", (work.path().string() + "/none.cfg").c_str());
    EXPECT_EQ(doc.PrepareSignature(folder.File("B").c_str()), -1);
    // The code names the loop and not a general failure, so that a caller can tell the user what
    // is wrong with the file.
    EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorPageTreeLoop);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    EXPECT_FALSE(std::filesystem::exists(folder.File("B.tmp")));
    EXPECT_EQ(qem::testing::ReadWholeFile(input), c.bytes);
  }
}

// The embed that puts the signature into B.tmp itself writes the same signed file as the
// copying embed; every refusal leaves B.tmp byte for byte as the prepare left it.
TEST(PdfSigningPasses, TheInPlaceEmbedWritesWhatTheCopyingEmbedWrites) {
  TempFolder folder("passes-in-place");
  TempFolder work("passes-in-place-work");
  WriteWholeFile(folder.File("in.pdf"), EmptyFieldPdf(1));
  const std::string base = folder.File("B");
  ASSERT_EQ(Prepare(folder.File("in.pdf"), base, work.path().string()), 0);
  SignWithErika(base);
  // Kept in memory for two uses: to show that a refusal changes nothing, and to restore B.tmp
  // after a successful embed has taken it.
  const std::string prepared = qem::testing::ReadWholeFile(base + ".tmp");
  const std::string signature = qem::testing::ReadWholeFile(base + ".tmp.p7s");
  const std::string copied = folder.File("C");
  // The copying embed gets its own set of the three files, equal byte for byte. Two separate
  // signings could differ, and the outputs could then not be compared.
  for (const char* end : {".tmp", ".tmp.idx", ".tmp.p7s"}) std::filesystem::copy_file(base + end, copied + end);
  ASSERT_EQ(Embed(copied, folder.File("copied.pdf"), work.path().string()), 0);
  // Each call has a new document, so nothing from a refused call can carry over into the next one.
  const auto inPlace = [&](const std::string& output) {
    CPDFDoc doc;
    doc.SetTempDir(work.path().c_str());
    return doc.EmbedSignatureInPlace(base.c_str(), output.c_str());
  };

  struct Refusal {
    const char* name;
    std::string signature;  // written to B.tmp.p7s; empty: the file removed
    std::string output;
  };
  // The refusals come from different sides: a signature that is too long, one that is missing, and
  // two outputs that can't be written. The last two carry the real signature, so the output is the
  // reason for their refusal.
  const Refusal refusals[] = {
      // The room of the default SIG_FILE_SIZE, 16364 bytes.
      {"a signature one byte larger than the room", std::string(16364 + 1, '\x30'), folder.File("out.pdf")},
      {"no signature file", "", folder.File("out.pdf")},
      {"an output in a folder that does not exist", signature, folder.File("none/out.pdf")},
      {"an output that is a folder", signature, work.path().string()},
  };
  WriteWholeFile(folder.File("earlier.pdf"), "earlier output");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    if (r.signature.empty()) {
      std::filesystem::remove(base + ".tmp.p7s");
    } else {
      WriteWholeFile(base + ".tmp.p7s", r.signature);
    }
    // The rows share one B.tmp that is never restored between them. If one refusal had written
    // into it, the comparison below would fail there and in the rows after it.
    EXPECT_EQ(inPlace(r.output), -1);
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(base + ".tmp"), prepared);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
    EXPECT_FALSE(std::filesystem::exists(r.output + ".part"));
  }
  // The last row left the good signature in place, so the oversized one is written again before
  // the refusal over an existing output is tried.
  WriteWholeFile(base + ".tmp.p7s", std::string(16364 + 1, '\x30'));
  EXPECT_EQ(inPlace(folder.File("earlier.pdf")), -1);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder.File("earlier.pdf")), "earlier output");

  // Over an earlier output, and onto another file system: the copying embed's bytes, B.tmp
  // taken, the index and the signature left.
  WriteWholeFile(base + ".tmp.p7s", signature);
  // This embed works on the B.tmp that has been through five refusals. Its success shows that none
  // of them left it unusable.
  ASSERT_EQ(inPlace(folder.File("earlier.pdf")), 0);
  const std::string copiedPdf = qem::testing::ReadWholeFile(folder.File("copied.pdf"));
  // The bytes must be the same as from the copying embed, not just equally valid.
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("earlier.pdf")), copiedPdf);
  EXPECT_FALSE(std::filesystem::exists(base + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(base + ".tmp.idx") && std::filesystem::exists(base + ".tmp.p7s"));
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("earlier.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
  EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;
  EXPECT_EQ(RunCommand({"qpdf", "--check", folder.File("earlier.pdf")}).exitCode, 0);
  if (std::filesystem::is_directory("/dev/shm")) {
    // The embed above has taken B.tmp, so it is written back from memory. The index and the
    // signature were left in place and serve a second time.
    WriteWholeFile(base + ".tmp", prepared);
    const std::string other = "/dev/shm/qem-pdf-in-place-" + std::to_string(getpid()) + ".pdf";
    ASSERT_EQ(inPlace(other), 0);
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(other), copiedPdf);
    EXPECT_FALSE(std::filesystem::exists(base + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(other + ".part"));
    // This output lies outside the test's folders and has to be removed by hand.
    std::filesystem::remove(other);
  }
}

TEST(PdfSigningPasses, RefusalsLeaveNoFiles) {
  TempFolder folder("passes-refused");
  TempFolder work("passes-refused-work");
  // An encrypted input.
  const std::string encrypted = folder.File("enc.pdf");
  WriteWholeFile(folder.File("open.pdf"), EmptyFieldPdf(1));
  ASSERT_EQ(RunCommand({"qpdf", "--encrypt", "u", "o", "256", "--", folder.File("open.pdf"), encrypted}).exitCode, 0);
  // The expected -1 is the answer of the prepare. If Load had refused the encrypted file, the
  // helper would have returned -2.
  EXPECT_EQ(Prepare(encrypted, folder.File("E"), work.path().string()), -1);
  // A base path in a folder that cannot exist.
  WriteWholeFile(folder.File("in.pdf"), EmptyFieldPdf(1));
  // in.pdf is a file, so no path below it can be created, whatever rights the test runs with.
  EXPECT_EQ(Prepare(folder.File("in.pdf"), folder.File("in.pdf/B"), work.path().string()), -1);
  // Embedding without the three input files.
  EXPECT_EQ(Embed(folder.File("missing"), folder.File("out.pdf"), work.path().string()), -1);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  // Goes through what is really in the folder instead of asking for single names. A left-over file
  // under an unexpected name is found this way too.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "enc.pdf" || name == "open.pdf" || name == "in.pdf") << name;
  }
}

}  // namespace

namespace {

// The gray level of the page rendered by pdftoppm (72 dpi): dark pixels inside and outside the
// rectangle (x0, y0, x1, y1 in PDF points, origin bottom left).
std::pair<int, int> DarkPixels(const std::string& pdf, const std::string& prefix, double x0, double y0, double x1,
                               double y1) {
  // At 72 dpi one pixel is one PDF point, so the rectangle needs no scaling. -singlefile keeps the
  // page number out of the name, which makes the output prefix.pgm.
  const auto render = RunCommand({"pdftoppm", "-gray", "-r", "72", "-singlefile", pdf, prefix});
  EXPECT_EQ(render.exitCode, 0) << render.output;
  const std::string pgm = qem::testing::ReadWholeFile(prefix + ".pgm");
  int width = 0, height = 0, maxval = 0, used = 0;
  // %n stores how many characters the header took. If the header can't be read, width and height
  // stay 0, both counts are 0, and the callers' demand for dark pixels inside fails.
  std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &used);
  // In the binary PGM format a single whitespace character stands between the maximum value and
  // the first pixel, hence the 1.
  const std::size_t data = static_cast<std::size_t>(used) + 1;
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The cast is needed because char may be signed: a white pixel of 255 would then read as -1
      // and count as dark.
      if (static_cast<unsigned char>(pgm[data + static_cast<std::size_t>(y * width + x)]) > 128) continue;
      // The middle of the pixel is tested, and y is turned because the image starts at the top and
      // PDF counts from the bottom. On a page 300 high, row 0 lies at 299.5 and row 299 at 0.5.
      const double px = x + 0.5, py = height - y - 0.5;
      (px >= x0 && px <= x1 && py >= y0 && py <= y1 ? inside : outside)++;
    }
  }
  return {inside, outside};
}

TEST(PdfSigningPasses, NewVisibleSignatureWithEscapedSignerTexts) {
  TempFolder folder("passes-visible");
  TempFolder work("passes-visible-work");
  WriteWholeFile(folder.File("in.pdf"), ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
                                                   "", "1.5"));
  // 20/30 by 70 and 20 template units: the rectangle 56 84 252 140 in points.
  WriteWholeFile(work.File("t.cfg"),
                 "[global]\nvisible=true\npage=1\nleft=20\ntop=30\nwidth=70\nheight=20\n[text]\nvisible=true\n"
                 "line1=#SIGNERNAME#\nline2=Grund: #SIG_REASON#\n");
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(folder.File("in.pdf").c_str()));
  doc.SetTempDir(work.path().c_str());
  doc.SetProperty("SIG_CREATION_MODE", "SIGNCREATION_CREATEVISIBLE");
  doc.SetProperty("SIG_TEMPLATE_FILE", work.File("t.cfg").c_str());
  // Brackets and backslashes are what a PDF string has to escape. Unescaped, the closing bracket
  // in these texts would end the string early, and the Tj of the reason would be read as an
  // operator.
  doc.SetProperty("SIGNERNAME", "Müller (Test) \\");
  doc.SetProperty("SIG_REASON", "a) b\\ c) Tj");
  doc.SetSignerName("Müller (Test) \\");
  const std::string base = folder.File("B");
  ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
  // The template is emptied and removed before the signing, so the embed can't depend on it. It
  // also has to go because the work folder must be empty at the end.
  WriteWholeFile(work.File("t.cfg"), "");
  std::filesystem::remove(work.File("t.cfg"));
  SignWithErika(base);
  ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);

  const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
  EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;
  const auto text = RunCommand({"pdftotext", folder.File("signed.pdf"), "-"});
  // pdftotext gives the texts as a reader shows them. Finding them unchanged proves that the
  // escaping was undone exactly once.
  EXPECT_NE(text.output.find("Müller (Test) \\"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("a) b\\ c) Tj"), std::string::npos) << text.output;
  // The template's numbers count 2.8 points each: left 20 gives 56 and top 30 gives 84. The width
  // 70 adds 196 up to 252, and the height 20 adds 56 up to 140.
  const auto [inside, outside] = DarkPixels(folder.File("signed.pdf"), folder.File("page"), 56, 84, 252, 140);
  EXPECT_GT(inside, 50);
  // The page has no content of its own, so a single dark pixel outside would be part of the
  // signature drawn beyond its rectangle.
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

}  // namespace

namespace {

TEST(PdfSigningPasses, AFilledVisibleFieldKeepsItsNumberAndIsValid) {
  TempFolder folder("passes-fill-visible");
  TempFolder work("passes-fill-visible-work");
  WriteWholeFile(folder.File("in.pdf"),
                 ClassicPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
                             "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Feld) /Rect [100 100 250 160] /F 4 "
                             "/P 3 0 R /AP << /N null >> >>"},
                            "", "1.6"));
  WriteWholeFile(work.File("t.cfg"), "[global]\nvisible=true\n[text]\nvisible=true\nline1=#SIGNERNAME#\n");
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(folder.File("in.pdf").c_str()));
  doc.SetTempDir(work.path().c_str());
  doc.SetProperty("SIG_CREATION_MODE", "8");
  doc.SetProperty("SIG_TEMPLATE_FILE", work.File("t.cfg").c_str());
  doc.SetProperty("SIGNERNAME", "Erika Mustermann");
  doc.SetSignerName("Erika Mustermann");
  const std::string base = folder.File("B");
  ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
  std::filesystem::remove(work.File("t.cfg"));
  const std::string prepared = qem::testing::ReadWholeFile(base + ".tmp");
  // The field keeps object 4; /AP and /F are replaced, not doubled.
  const std::size_t field = prepared.rfind("4 0 obj");
  ASSERT_NE(field, std::string::npos);
  const std::string fieldText = prepared.substr(field, prepared.find("endobj", field) - field);
  // The first and the last place agree when the key occurs once. A second /AP beside the old null
  // appearance would leave it to the reader which one counts.
  EXPECT_EQ(fieldText.find("/AP"), fieldText.rfind("/AP")) << fieldText;
  EXPECT_NE(fieldText.find("/F 132"), std::string::npos) << fieldText;
  SignWithErika(base);
  ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
  EXPECT_EQ(RunCommand({"qpdf", "--check", folder.File("signed.pdf")}).exitCode, 0);
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
  // The template gives no position here. The area is the /Rect of the existing field, 100 100 250
  // 160, and the appearance has to stay inside it.
  const auto [inside, outside] = DarkPixels(folder.File("signed.pdf"), folder.File("page"), 100, 100, 250, 160);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  const auto text = RunCommand({"pdftotext", folder.File("signed.pdf"), "-"});
  EXPECT_NE(text.output.find("Erika Mustermann"), std::string::npos) << text.output;
}

}  // namespace

namespace {

struct PlaceCase {
  const char* position;
  int scale;
  int width, height, x, y;
  bool placed;
};

// The picture is 200 by 100, the box 100 by 100 with its left edge at 10 and its top at 90. At
// scale 100 it must shrink by half to 100 by 50. LT then gives y = 90 - 50 = 40, CC gives -10 + 25
// = 15, and RB the bottom, -10. Scale 5 means 5 percent of the picture, 10 by 5, with y = 85.
// Scale 250 is held to the box like 100.
const PlaceCase kPlaceCases[] = {
    {"LT", 100, 100, 50, 10, 40, true}, {"CC", 100, 100, 50, 10, 15, true}, {"RB", 100, 100, 50, 10, -10, true},
    {"LT", 5, 10, 5, 10, 85, true},     {"LT", 250, 100, 50, 10, 40, true}, {"", 100, 200, 100, 0, 0, false},
};

TEST(PdfSigningPasses, PlaceImageScalesIntoTheBox) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(std::string(c.position) + " " + std::to_string(c.scale));
    // These variables carry the picture's own size in and the placed size and position out, so
    // they are set again for each row.
    int width = 200, height = 100, x = 0, y = 0;
    EXPECT_EQ(CPDFDoc::PlaceImage(width, height, x, y, c.scale, 100, 100, 10, 90, c.position), c.placed);
    // An unknown position is refused, and what the four variables hold after that is not checked.
    if (!c.placed) continue;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // A picture without a width can't be scaled by proportion, so it must be refused too.
  int none = 0, height = 100, x = 0, y = 0;
  EXPECT_FALSE(CPDFDoc::PlaceImage(none, height, x, y, 100, 100, 100, 10, 90, "LT"));
}

// Also with a name known only at the signing and too wide for the text's half: the text laid
// out again keeps the picture beside it.
TEST(PdfSigningPasses, PictureAndTextInsideTheRectangle) {
  const struct {
    const char* name;
    const char* signer;
    bool knownAtLayout;
  } kCases[] = {{"the signer known at the layout", "Erika", true},
                {"a long name known only at the signing", "Erika Mustermann-Langenscheidt von Hohenzollern-Sigmaringen",
                 false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("passes-picture");
    TempFolder work("passes-picture-work");
    TempFolder tpl("passes-picture-template");
    WriteWholeFile(folder.File("in.pdf"), ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
                                                     "", "1.5"));
    // The Width and Height of the [Image] section are the 200 by 100 used for the layout, while
    // the image data is just two gray samples of 0, that is black. This makes the picture easy to
    // count as dark pixels.
    WriteWholeFile(tpl.File("pic.txt"),
                   "[Image]\nName=/Im0\nAlias=Im0\nWidth=200\nHeight=100\n"
                   "'<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                   "/Length 2 /Marker %Extra% >>'\nstream\n<0000>\nendstream\n"
                   "[qemExtObj]\nobj1=Extra\n[Extra]\n<< /Extra true >>\n[Resources]\n/ProcSet=[/PDF /ImageB]\n");
    WriteWholeFile(tpl.File("t.cfg"),
                   "[global]\nvisible=true\nleft=20\ntop=30\nwidth=70\nheight=20\nptmode=1\nsplitpic=50\n[picture]\n"
                   "visible=true\nfilename=" + tpl.File("pic.txt") + "\nposition=LT\nscale=100\n[text]\nvisible=true\n"
                   "line1=#SIGNERNAME#\n");
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(folder.File("in.pdf").c_str()));
    doc.SetTempDir(work.path().c_str());
    doc.SetProperty("SIG_CREATION_MODE", "4");
    doc.SetProperty("SIG_TEMPLATE_FILE", tpl.File("t.cfg").c_str());
    // Both cases give the name through SetSignerName, but just the first also sets the property
    // that #SIGNERNAME# stands for.
    if (c.knownAtLayout) doc.SetProperty("SIGNERNAME", c.signer);
    doc.SetSignerName(c.signer);
    const std::string base = folder.File("B");
    ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
    const std::string prepared = qem::testing::ReadWholeFile(base + ".tmp");
    // Looks for the picture's resource name in the prepared file, where a text laid out without
    // its picture would have lost it.
    EXPECT_NE(prepared.find("/Im0"), std::string::npos);
    SignWithErika(base);
    ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);
    const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
    EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
    const auto [inside, outside] = DarkPixels(folder.File("signed.pdf"), folder.File("page"), 56, 84, 252, 140);
    // The box has 196 by 56, that is 10976 pixels. The limit is ten times the 50 asked for where
    // there is text alone, so a missing picture should show.
    EXPECT_GT(inside, 500);  // the black picture fills part of the box
    EXPECT_EQ(outside, 0);
  }
}

// A visible signature on an RC4 file opened through the kit: its text layer, font program and
// strings go into the update encrypted, so readers decrypt them: pdftotext finds the texts, the
// page shows them inside the rectangle, the signature is valid and qpdf finds the file whole.
TEST(PdfSigningPasses, AVisibleSignatureOnAnRc4FileReadsBackDecrypted) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  TempFolder folder("passes-rc4");
  TempFolder work("passes-rc4-work");
  WriteWholeFile(folder.File("plain.pdf"), ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}));
  // 128 bits with --use-aes=n gives RC4, which qpdf writes just with --allow-weak-crypto. The
  // empty user password lets the readers below open the file without being given one.
  const auto made = RunCommand({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--",
                                folder.File("plain.pdf"), folder.File("in.pdf")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  WriteWholeFile(work.File("t.cfg"),
                 "[global]\nvisible=true\npage=1\nleft=20\ntop=30\nwidth=70\nheight=20\n[text]\nvisible=true\n"
                 "line1=#SIGNERNAME#\nline2=Los 7\n");
  CPDFDoc doc;
  // Opened with the empty user password and not with Load, because the update has to be encrypted
  // with the key of the file. The kit loaded at the start of the test is needed for this.
  ASSERT_TRUE(doc.OpenEncrypted(folder.File("in.pdf").c_str(), "", 0));
  doc.SetTempDir(work.path().c_str());
  doc.SetProperty("SIG_CREATION_MODE", "SIGNCREATION_CREATEVISIBLE");
  doc.SetProperty("SIG_TEMPLATE_FILE", work.File("t.cfg").c_str());
  doc.SetProperty("SIGNERNAME", "Erika Mustermann");
  doc.SetSignerName("Erika Mustermann");
  const std::string base = folder.File("B");
  ASSERT_EQ(doc.PrepareSignature(base.c_str()), 0);
  std::filesystem::remove(work.File("t.cfg"));
  SignWithErika(base);
  ASSERT_EQ(Embed(base, folder.File("signed.pdf"), work.path().string()), 0);

  const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto sig = RunCommand({"pdfsig", "-nocert", folder.File("signed.pdf")});
  EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
  const auto text = RunCommand({"pdftotext", folder.File("signed.pdf"), "-"});
  EXPECT_NE(text.output.find("Erika Mustermann"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Los 7"), std::string::npos) << text.output;
  // Searches the raw bytes for the words that pdftotext has just found. Together the two checks
  // show that the text is there for a reader but not readable in the file itself.
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("signed.pdf")).find("Los 7"), std::string::npos)
      << "the text layer is not in the file in plain text";
  const auto [inside, outside] = DarkPixels(folder.File("signed.pdf"), folder.File("page"), 56, 84, 252, 140);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

}  // namespace
