// CQemTiffDoc opening real files: PDFs by ghostscript and qpdf, TIFFs by ImageMagick, text,
// and files it must refuse; the document hash against openssl; zoom and page selection.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <string>
#include <vector>

#include "pdf/kit/secure_api.h"
#include "testing/command.h"
#include "testing/files.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// Writes the bytes unchanged, replacing an earlier file of that name. The temporary stream is
// closed before the path is returned, so other programs can read the file at once.
std::string DocFixture(const std::string& name, const std::string& bytes) {
  const std::string path = qem::testing::TempPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

// A failed ASSERT leaves only this helper, which must return void for it. The calling test is
// marked as failed but runs on.
void RunPeer(const std::vector<std::string>& args) {
  const auto run = qem::testing::RunCommand(args);
  ASSERT_EQ(run.exitCode, 0) << args[0] << ": " << run.output;
}

// Three pages whose text differs, by ghostscript.
std::string ThreePagePdf() {
  // The path is the same on each call, so a later call writes the file again.
  const std::string path = qem::testing::TempPath("three.pdf");
  // Each word stands at a different height, so the pages also differ as images, which the page
  // image test relies on.
  RunPeer({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", path, "-c",
           "/Helvetica findfont 60 scalefont setfont 50 700 moveto (One) show showpage "
           "50 400 moveto (Two) show showpage 50 100 moveto (Three) show showpage"});
  return path;
}

// Collects the warnings a document shows. The host's callback keeps a pointer to this recorder, so
// the recorder must still be alive whenever the document warns.
struct DocRecorder {
  std::vector<std::string> warnings;
  CQemTiffDoc::Host Host(bool verifyOnly = false) {
    CQemTiffDoc::Host host;
    // Each text names its id, so tests can compare warnings without depending on a language.
    host.loadText = [](UINT id) { return "text " + std::to_string(id); };
    host.showWarning = [this](const std::string& text) { warnings.push_back(text); };
    host.verifyOnly = verifyOnly;
    return host;
  }
};

TEST(TiffDoc, OpensEachKindAndRefusesTheRest) {
  const std::string pdf = ThreePagePdf();
  const std::string tiff = qem::testing::TempPath("pages.tif");
  RunPeer({"convert", "-size", "60x40", "xc:red", "xc:green", "xc:blue", tiff});
  const std::string text = DocFixture("plain.txt", "Data to be signed\nsecond line\n");
  const std::string randomBytes = qem::testing::TempPath("random.bin");
  RunPeer({"sh", "-c", "head -c 4096 /dev/urandom > " + randomBytes});
  const std::string tiffBytes = qem::testing::ReadFileOrEmpty(tiff);
  // Half of a real TIFF keeps the start of the file, so it can be recognised as one but not read
  // in full.
  const std::string truncated = DocFixture("truncated.tif", tiffBytes.substr(0, tiffBytes.size() / 2));

  enum Kind { kNone, kPdf, kTiff, kText };
  struct Case {
    const char* what;
    std::string path;
    Kind kind;
    int pages;
  };
  // The missing file must stay last, because the warning check below finds it through
  // cases.back().
  const std::vector<Case> cases = {
      {"pdf", pdf, kPdf, 3},
      {"tiff", tiff, kTiff, 3},
      {"text", text, kText, 1},
      {"random bytes", randomBytes, kNone, 0},
      {"truncated tiff", truncated, kNone, 0},
      {"missing file", qem::testing::TempPath("missing.tif"), kNone, 0},
  };
  for (const bool verifyOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (verifyOnly ? " (V)" : ""));
      DocRecorder recorder;
      CQemTiffDoc doc;
      doc.SetHost(recorder.Host(verifyOnly));
      const BOOL opened = doc.OnOpenDocument(c.path);
      // IsShowable gives the same answer in both modes, while opening succeeds only when the host
      // is not set to verify only.
      EXPECT_EQ(doc.IsShowable(), c.kind != kNone);
      EXPECT_EQ(opened != FALSE, !verifyOnly && c.kind != kNone) << "V shows nothing";
      if (verifyOnly) continue;
      EXPECT_EQ(doc.IsPdfDocument(), c.kind == kPdf);
      EXPECT_EQ(doc.IsTiffDocument(), c.kind == kTiff);
      EXPECT_EQ(doc.IsTextDocument(), c.kind == kText);
      EXPECT_EQ(doc.GetPageCount(), c.pages);
      // Pages are counted from 1 here, and 0 means that there is none.
      EXPECT_EQ(doc.CurrentPage(), c.pages > 0 ? 1 : 0);
      // Bytes that are neither PDF nor text are taken for a TIFF and fail as one.
      const bool tiffError = c.kind == kNone && c.path != cases.back().path;
      // A missing file fails without a warning; the random bytes and the truncated TIFF give
      // exactly one, text 1111.
      EXPECT_EQ(recorder.warnings, tiffError ? std::vector<std::string>{"text 1111"}
                                             : std::vector<std::string>{});
    }
  }
}

TEST(TiffDoc, PageImagesOfPdfAndTiffPages) {
  CQemTiffDoc pdfDoc;
  DocRecorder recorder;
  pdfDoc.SetHost(recorder.Host());
  ASSERT_TRUE(pdfDoc.OnOpenDocument(ThreePagePdf()));
  const QImage* first = pdfDoc.GetHDIB(0);
  ASSERT_NE(first, nullptr);
  // The image is copied, so the comparison below does not depend on what the next GetHDIB call
  // does with the first one.
  const QImage page1 = *first;
  // A4 at 96 dpi.
  EXPECT_NEAR(page1.width(), 794, 2);
  EXPECT_NEAR(page1.height(), 1123, 2);
  const QImage* second = pdfDoc.GetHDIB(1);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(page1, *second);
  // GetHDIB counts from 0, unlike CurrentPage, so index 3 is one past the last of three pages and
  // gives null.
  EXPECT_EQ(pdfDoc.GetHDIB(3), nullptr);

  const std::string tiff = qem::testing::TempPath("colours.tif");
  RunPeer({"convert", "-size", "60x40", "xc:red", "xc:blue", tiff});
  CQemTiffDoc tiffDoc;
  tiffDoc.SetHost(recorder.Host());
  ASSERT_TRUE(tiffDoc.OnOpenDocument(tiff));
  ASSERT_NE(tiffDoc.GetHDIB(1), nullptr);
  // The mask drops the alpha byte, leaving red, green and blue. The second page is fetched before
  // the first, so the order of access must not matter.
  EXPECT_EQ(tiffDoc.GetHDIB(1)->pixel(30, 20) & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(tiffDoc.GetHDIB(0)->pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
}

TEST(TiffDoc, DocumentHashIsOpensslsSha256DigestInfo) {
  const std::string path = DocFixture("hashed.txt", "Data to be signed\n");
  // openssl's digest behind the DigestInfo header, in Base64.
  const auto peer = qem::testing::RunCommand(
      {"sh", "-c", "{ printf '\\060\\061\\060\\015\\006\\011\\140\\206\\110\\001\\145\\003\\004"
                   "\\002\\001\\005\\000\\004\\040'; openssl dgst -sha256 -binary '" + path +
                       "'; } | openssl base64 -A"});
  // The peer's output is the 19 header bytes and the 32 digest bytes in Base64: 51 bytes make 68
  // characters, and -A keeps them on one line.
  ASSERT_EQ(peer.exitCode, 0) << peer.output;
  EXPECT_EQ(CQemTiffDoc::ComputeDocumentHash(path), peer.output);

  CQemTiffDoc doc;
  DocRecorder recorder;
  doc.SetHost(recorder.Host());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(doc.DocumentHash(), peer.output);
  // A file that cannot be read gives an empty hash.
  EXPECT_TRUE(CQemTiffDoc::ComputeDocumentHash(qem::testing::TempPath("none.txt")).empty());
}

TEST(TiffDoc, MixedUmlautsWarnOnceAfterOpening) {
  CQemTiffDoc doc;
  DocRecorder recorder;
  doc.SetHost(recorder.Host());
  // The literal is split before "e" because a hex escape takes in every hex digit that follows it.
  // The bytes mix two code pages: 0x81 is a u umlaut in the DOS one, 0xF6 an o umlaut in the
  // Windows one.
  ASSERT_TRUE(doc.OnOpenDocument(DocFixture("mixed.txt", "Gr\x81\xE1" "e aus K\xF6ln\n")));
  EXPECT_TRUE(doc.IsTextDocument());
  // The document opens in spite of the warning, which LastWarning still returns afterwards.
  EXPECT_EQ(recorder.warnings, std::vector<std::string>{"text 1121"});
  EXPECT_EQ(doc.LastWarning(), "text 1121");
}

TEST(TiffDoc, MemoryDocumentIsTextOnly) {
  CQemTiffDoc doc;
  DocRecorder recorder;
  doc.SetHost(recorder.Host());
  CqemString text;
  // 17 is the length of the text without its terminating null.
  ASSERT_TRUE(CqemSucceeded(text.SetBytes("shown from memory", 17)));
  EXPECT_TRUE(doc.OpenMemory(text));
  EXPECT_TRUE(doc.IsTextDocument());
  EXPECT_EQ(doc.GetTextLine(0), "shown from memory");
  CqemString pdf;
  const std::string bytes = qem::testing::ReadFileOrEmpty(ThreePagePdf());
  // The size is passed along because a PDF may contain null bytes.
  ASSERT_TRUE(CqemSucceeded(pdf.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size()))));
  EXPECT_FALSE(doc.OpenMemory(pdf)) << "a PDF in memory is not shown";
  // The text opened before is gone too: a refused OpenMemory leaves the document without pages.
  EXPECT_FALSE(doc.HasPages());
}

TEST(TiffDoc, ZoomAndPageSelection) {
  CQemTiffDoc doc;
  DocRecorder recorder;
  doc.SetHost(recorder.Host());
  ASSERT_TRUE(doc.OnOpenDocument(ThreePagePdf()));
  // The percentage is held between 1 and 2000, so 5000 becomes 2000 and 0 becomes 1. A resolution
  // of 150 is not taken and reads back as 96, while 200 is kept.
  doc.SetZoom(5000, 150);
  int percent = 0, dpi = 0;
  doc.GetZoomSettings(percent, dpi);
  EXPECT_EQ(percent, 2000);
  EXPECT_EQ(dpi, 96);
  doc.SetZoom(0, 200);
  doc.GetZoomSettings(percent, dpi);
  EXPECT_EQ(percent, 1);
  EXPECT_EQ(dpi, 200);

  // With an argument CurrentPage selects that page and returns the one now current; a number out
  // of range leaves the selection alone.
  EXPECT_EQ(doc.CurrentPage(3), 3);
  EXPECT_EQ(doc.CurrentPage(4), 3) << "beyond the count changes nothing";
  EXPECT_EQ(doc.CurrentPage(-1), 3);
  EXPECT_EQ(doc.CurrentPage(1), 1);
  // 7 is not taken as a view mode; the document reports kActualSize.
  doc.SetViewMode(7);
  EXPECT_EQ(doc.GetViewMode(), CQemTiffDoc::kActualSize);
}

TEST(TiffDoc, EncryptedPdfWithAnEmptyUserPasswordOpens) {
  // A library that does not load stops the test here, so that it does not look like a wrong
  // password further down.
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  const std::string plain = ThreePagePdf();
  const std::string open = qem::testing::TempPath("owner-only.pdf");
  // qpdf takes the user password first, then the owner password and the key length. With an empty
  // user password the file is encrypted but must open without a prompt.
  RunPeer({"qpdf", "--encrypt", "", "owner", "256", "--", plain, open});
  const std::string locked = qem::testing::TempPath("user-password.pdf");
  RunPeer({"qpdf", "--encrypt", "user", "owner", "256", "--", plain, locked});
  CQemTiffDoc doc;
  DocRecorder recorder;
  int prompts = 0;
  std::vector<std::string> answers;
  auto host = recorder.Host();
  // Hands out the answers in order and then empty strings, counting each prompt. It captures by
  // reference, so answers and prompts can be changed later without setting the host again.
  host.askPassword = [&]() { return prompts < static_cast<int>(answers.size()) ? answers[prompts++] : (++prompts, std::string()); };
  doc.SetHost(host);
  EXPECT_TRUE(doc.OnOpenDocument(open));
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(doc.GetPageCount(), 3);
  ASSERT_NE(doc.GetHDIB(0), nullptr);
  // Three wrong answers end the prompts with 1177; the file is not shown.
  answers = {"a", "b", "c", "user"};
  EXPECT_FALSE(doc.OnOpenDocument(locked));
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(recorder.warnings, std::vector<std::string>{"text 1177"});
  // The right password on the second prompt opens it, and the kit renders with it.
  prompts = 0;
  answers = {"wrong", "user"};
  EXPECT_TRUE(doc.OnOpenDocument(locked));
  // The password is kept after opening, since the pages are rendered later, on request.
  EXPECT_EQ(doc.GetPdfPassword(), "user");
  EXPECT_EQ(doc.GetPageCount(), 3);
  EXPECT_NE(doc.GetHDIB(1), nullptr);
}

// A file without its trailer is told in the language of the viewer's library.
TEST(TiffDoc, TheUnreadableStructureIsToldInTheViewersLanguage) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  std::string bytes = qem::testing::ReadFileOrEmpty(ThreePagePdf());
  // Each pass breaks one occurrence, so the loop ends when none is left. The replacement is as
  // long as the original, which keeps every byte offset in the file valid.
  for (std::size_t at; (at = bytes.find("trailer")) != std::string::npos;)
    bytes.replace(at, 7, "trai1er");
  // A PDF can keep its index in a cross-reference stream instead of a trailer, so that way is
  // closed as well.
  for (std::size_t at; (at = bytes.find("/XRef")) != std::string::npos;)
    bytes.replace(at, 5, "/XRif");
  const std::string broken = DocFixture("no-trailer-told.pdf", bytes);
  const struct {
    const char* library;
    const char* message;
  } kCases[] = {
      {"deuView.so",
       "Das prim\xC3\xA4re Inhaltsverzeichnis (trailer) konnte nicht gelesen werden."},
      {"engView.so", "The primary index (trailer) could not be read."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.library);
    CQemTiffDoc doc;
    DocRecorder recorder;
    CQemTiffDoc::Host host = recorder.Host();
    // Replaces the recorder's numbered texts with those of the library under test, so the real
    // wording is compared.
    host.loadText = viewer_test::StagedTexts(c.library);
    doc.SetHost(host);
    EXPECT_FALSE(doc.OnOpenDocument(broken));
    EXPECT_EQ(recorder.warnings, std::vector<std::string>{c.message});
  }
}

TEST(TiffDoc, PdfContentWarningsAndUnreadableStructure) {
  ASSERT_TRUE(CqemSecureApi::Instance().Load());
  const std::string plain = ThreePagePdf();
  // The open action's script inside an object stream, written by qpdf over ghostscript's file.
  const std::string script = qem::testing::TempPath("script.pdf");
  // The qdf form has its objects in plain text, so sed can add the action to the catalog. fix-qdf
  // then repairs the offsets that the longer text has shifted, and the last qpdf run packs the
  // objects into object streams.
  RunPeer({"sh", "-c", "qpdf --qdf --object-streams=disable " + plain + " - | sed 's|/Type /Catalog|/Type /Catalog /OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >>|' > " + script + ".qdf && fix-qdf " + script + ".qdf > " + script + ".fixed && qpdf --object-streams=generate " + script + ".fixed " + script});
  // Makes sure that object streams were really written; otherwise the script might be found
  // without unpacking anything.
  ASSERT_NE(qem::testing::ReadFileOrEmpty(script).find("/ObjStm"), std::string::npos);
  CQemTiffDoc doc;
  DocRecorder recorder;
  doc.SetHost(recorder.Host());
  EXPECT_TRUE(doc.OnOpenDocument(script));
  ASSERT_EQ(recorder.warnings.size(), 1u);
  // Both findings arrive as one warning, joined by a line break, and the file still opens.
  EXPECT_EQ(recorder.warnings[0], "text 1188\r\ntext 1140");
  // The recorder keeps adding up, so it is emptied before the next file is judged.
  recorder.warnings.clear();
  EXPECT_TRUE(doc.OnOpenDocument(plain));
  EXPECT_TRUE(recorder.warnings.empty()) << "ghostscript's file is clean";
  // Without its trailer the file shows the reader's message and no page.
  std::string bytes = qem::testing::ReadFileOrEmpty(plain);
  for (std::size_t at; (at = bytes.find("trailer")) != std::string::npos;) bytes.replace(at, 7, "trai1er");
  for (std::size_t at; (at = bytes.find("/XRef")) != std::string::npos;) bytes.replace(at, 5, "/XRif");
  const std::string broken = DocFixture("no-trailer.pdf", bytes);
  EXPECT_FALSE(doc.OnOpenDocument(broken));
  EXPECT_EQ(recorder.warnings, std::vector<std::string>{"text 1600"});
  // The same document had shown the intact file just before, so a failed open also drops the
  // earlier pages.
  EXPECT_FALSE(doc.HasPages());
}

}  // namespace

namespace {

// A signed-data container of the file by openssl cms with a fresh self-signed certificate;
// detached leaves the content out.
std::string CmsContainer(const std::string& name, const std::string& content, bool detached) {
  const std::string key = qem::testing::TempPath("cms-key.pem");
  const std::string cert = qem::testing::TempPath("cms-cert.pem");
  // The stream tests false when the certificate cannot be opened, so key and certificate are made
  // on the first call and shared by the later ones.
  if (!std::ifstream(cert)) {
    RunPeer({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Viewer Test",
             "-days", "2", "-keyout", key, "-out", cert});
  }
  const std::string output = qem::testing::TempPath(name);
  // -binary signs the content byte for byte; without it openssl would convert line endings, which
  // would damage a TIFF or PDF.
  std::vector<std::string> args = {"openssl", "cms", "-sign", "-binary", "-outform", "DER",
                                   "-in", content, "-signer", cert, "-inkey", key, "-out", output};
  // openssl leaves the content out by default, so it is the embedded form that needs an extra
  // argument.
  if (!detached) args.push_back("-nodetach");
  RunPeer(args);
  return output;
}

TEST(TiffDoc, SignedContainersByTheirContent) {
  const std::string tiff = qem::testing::TempPath("inner.tif");
  RunPeer({"convert", "-size", "20x20", "xc:red", tiff});
  // With the line break this is 307201 bytes, and the larger text below is 614401. One is accepted
  // inside a container and the other is not, so the limit for text lies between them.
  const std::string text = DocFixture("inner.txt", std::string(300 * 1024, 'a') + "\n");
  const std::string bigText = DocFixture("big.txt", std::string(600 * 1024, 'a') + "\n");
  const std::string binary = qem::testing::TempPath("inner.bin");
  RunPeer({"sh", "-c", "head -c 2000 /dev/urandom > " + binary});
  struct Case {
    const char* what;
    std::string path;
    bool container;
  };
  // To count as a container, a file must carry its content, and that content must be of a kind the
  // viewer shows. Random bytes fail the second condition, the detached signature the first.
  const std::vector<Case> cases = {
      {"tiff inside", CmsContainer("tiff.p7m", tiff, false), true},
      {"pdf inside", CmsContainer("pdf.p7m", ThreePagePdf(), false), true},
      {"300 KB of text inside", CmsContainer("text.p7m", text, false), true},
      {"600 KB of text inside", CmsContainer("big.p7m", bigText, false), false},
      {"random bytes inside", CmsContainer("binary.p7m", binary, false), false},
      {"detached signature", CmsContainer("detached.p7s", tiff, true), false},
      {"the tiff itself", tiff, false},
      {"missing", qem::testing::TempPath("none.p7m"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CQemTiffDoc::IsSignedContainer(c.path), c.container);
  }
}

}  // namespace

namespace {

TEST(TiffDoc, SaveAsCopiesTheFileAndItsSignature) {
  DocRecorder recorder;
  qem::testing::TempFolder folder("save-as");
  const std::string source = folder.File("source.txt");
  std::ofstream(source) << "the document\n";
  // The signature lies beside the document, under the full file name with ".p7s" added; saving
  // looks for it there and writes it beside the copy by the same rule.
  std::ofstream(source + ".p7s") << "signature";
  CQemTiffDoc doc;
  doc.SetHost(recorder.Host());
  ASSERT_TRUE(doc.OnOpenDocument(source));
  const std::string target = folder.File("copy.txt");
  ASSERT_TRUE(doc.OnSaveDocument(target));
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(target), "the document\n");
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(target + ".p7s"), "signature");
  // After saving, the document stands for the new file, so the next save starts from the copy.
  EXPECT_EQ(doc.GetPathName(), target);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(source), "the document\n") << "the user's file stays";

  // The same file under another form of its path: nothing copied.
  const std::string other = folder.File("sub/../copy.txt");
  // The path leads through "sub", which must exist for ".." to be resolved, so the folder is made
  // before saving.
  std::filesystem::create_directories(folder.File("sub"));
  EXPECT_TRUE(doc.OnSaveDocument(other));
  // Copying a file onto itself could empty it when the target is opened for writing, so the
  // content is checked again.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(target), "the document\n");

  // A temporary document moves.
  const std::string temporary = folder.File("temp.txt");
  std::ofstream(temporary) << "temporary";
  ASSERT_TRUE(doc.OnOpenDocument(temporary));
  doc.SetTemporary(true);
  // The move removes the source and clears the temporary mark, so the saved file is no longer
  // treated as temporary.
  ASSERT_TRUE(doc.OnSaveDocument(folder.File("kept.txt")));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_FALSE(doc.IsTemporary());
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder.File("kept.txt")), "temporary");
}

TEST(TiffDoc, SaveAsRefusesAnUnwritableTarget) {
  DocRecorder recorder;
  CQemTiffDoc doc;
  auto host = recorder.Host();
  // Text 1113 alone has words, with %1 for the path, so the warning shows both which id was used
  // and that the path was put in.
  host.loadText = [](UINT id) { return id == 1113 ? std::string("cannot write %1") : std::string(); };
  doc.SetHost(host);
  const std::string source = DocFixture("unwritable-source.txt", "text\n");
  ASSERT_TRUE(doc.OnOpenDocument(source));
  // Linux lets nobody create files or folders under /proc, so this also fails when the tests run
  // as root.
  const std::string target = "/proc/no-such-folder/out.txt";
  EXPECT_FALSE(doc.OnSaveDocument(target));
  // An empty path is refused silently: the list below still holds just the warning for the first
  // target.
  EXPECT_FALSE(doc.OnSaveDocument(""));
  EXPECT_EQ(recorder.warnings, std::vector<std::string>{"cannot write " + target});
  // A failed save leaves the document on its old path.
  EXPECT_EQ(doc.GetPathName(), source);
}

}  // namespace
