// PKCS#7 signatures through the kit's signing entries as the prepare step drives them: the
// registered handler receives the signed ranges, openssl cms signs them, the byte-range
// insertion builds the signed file. pdfsig judges: a new invisible signature, a filled empty
// field, and a document signed twice keeping the first signature valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "pdf/pdfsealer/signature_inserter.h"
#include "platform/os/library.h"
#include "platform/os/number_text.h"
#include "platform/pdfkit/pdf_secure.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/shown_in_rectangle.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::TempFolder;

// The handler is a plain function with no pointer to the fixture, so its bytes travel through this
// global: Sign empties it before the save and writes it to a file afterwards.
std::string g_signed;  // what the handler was handed

// Replaces what an earlier call left instead of appending to it, so one call yields one complete
// set of signed bytes. The kit reaches this function through slot 4 of the record that SetUp
// registers.
int TakeBytes(DWORD, PdfKitReader* reader) {
  g_signed.clear();
  char block[4096];
  // The loop ends at the first read that returns 0. The length n goes to append, so zero bytes
  // inside the PDF survive and a short last block adds no stale bytes from the buffer.
  for (DWORD n; (n = reader->read(reader, block, sizeof block)) > 0;) g_signed.append(block, n);
  return 0;
}

// Builds a one-page PDF of 200 × 200 points with a classic cross-reference table whose offsets are
// computed, not typed. With emptyField the document gains a fourth object, a signature field
// listed both in the form's /Fields and in the page's /Annots.
std::string FormDocument(bool emptyField) {
  std::vector<std::string> objects = {
      emptyField ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"
                 : "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      emptyField ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"
                 : "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  // Must become the fourth entry, because the catalog and the page already refer to it as 4 0 R.
  // It has no /V, and that is what makes the field an empty one to be filled.
  if (emptyField)
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [10 10 110 60] /F 4 /P 3 0 R >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // An object's number is its index plus one, and its offset is taken before its header is
  // appended, as the table must point at the first byte of "N 0 obj". The header line takes 9
  // bytes, so object 1 starts at offset 9.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count includes entry 0, the head of the free list: three objects give "0 4", four give "0
  // 5".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    // The format demands entries of exactly 20 bytes, hence the blank before the newline: 10
    // digits, blank, 5 digits, blank, n, blank, newline. Object 1 becomes "0000000009 00000 n ".
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // /Size is the highest object number plus one, the same count as in the table's head. The number
  // after startxref is the offset of the word xref, taken before the table was appended.
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// Fixture that binds the kit's entries at run time and offers Sign, the whole way from an unsigned
// document to a signed file. The tests vary m_rect and m_picture before they call Sign, then let
// outside tools judge the file.
class KitSignature : public testing::Test {
 protected:
  void SetUp() override {
    m_library = LoadLibraryA("PdfSecureAPI.dll");
    ASSERT_NE(m_library, nullptr);
    const auto bind = [&](const char* name) { return GetProcAddress(m_library, name); };
    // Each pointer takes its type from the declaration in pdf_secure.h, so a changed declaration
    // there changes the calls here as well. The lookup goes by name and yields null for an absent
    // export, which the assertion after the bindings turns into a failed set-up.
    registerHandler = reinterpret_cast<decltype(registerHandler)>(bind("PdfRegisterSignatureHandler"));
    create = reinterpret_cast<decltype(create)>(bind("PdfSecureCreateObject"));
    destroy = reinterpret_cast<decltype(destroy)>(bind("PdfSecureDestroyObject"));
    openMem = reinterpret_cast<decltype(openMem)>(bind("PdfSecureOpenMemA"));
    save = reinterpret_cast<decltype(save)>(bind("PdfSecureSaveInMemoryA"));
    getPdf = reinterpret_cast<decltype(getPdf)>(bind("PdfSecureGetPdf"));
    add = reinterpret_cast<decltype(add)>(bind("PdfSecureAddSignature"));
    fill = reinterpret_cast<decltype(fill)>(bind("PdfSecureSignSignatureField"));
    count = reinterpret_cast<decltype(count)>(bind("PdfSecureGetSignatureCount"));
    getSignature = reinterpret_cast<decltype(getSignature)>(bind("PdfSecureGetSignature"));
    sigCreate = reinterpret_cast<decltype(sigCreate)>(bind("PdfSignatureCreateObject"));
    sigDestroy = reinterpret_cast<decltype(sigDestroy)>(bind("PdfSignatureDestroyObject"));
    setName = reinterpret_cast<decltype(setName)>(bind("PdfSignatureSetNameA"));
    hasSignature = reinterpret_cast<decltype(hasSignature)>(bind("PdfSignatureGetHasSignature"));
    setPageNo = reinterpret_cast<decltype(setPageNo)>(bind("PdfSignatureSetPageNo"));
    setRect = reinterpret_cast<decltype(setRect)>(bind("PdfSignatureSetRect"));
    setText1 = reinterpret_cast<decltype(setText1)>(bind("PdfSignatureSetText1A"));
    setText2 = reinterpret_cast<decltype(setText2)>(bind("PdfSignatureSetText2A"));
    setImage = reinterpret_cast<decltype(setImage)>(bind("PdfSignatureSetImageFileNameA"));
    errorCode = reinterpret_cast<decltype(errorCode)>(bind("PdfSecureGetErrorCode"));
    ASSERT_TRUE(registerHandler && create && destroy && openMem && save && getPdf && add && fill && count &&
                getSignature && sigCreate && sigDestroy && setName && hasSignature && errorCode);
    // The other slots stay null from the member's initializer. The record is a member, not a
    // local, so it is still alive whenever the kit calls back before TearDown withdraws it.
    m_record.callbacks[4] = reinterpret_cast<void*>(&TakeBytes);
    registerHandler(&m_record);
  }
  // GoogleTest runs this even after a fatal failure in SetUp, so both the pointer and the library
  // may be null here. The handler is withdrawn first, while the library's code is still loaded.
  void TearDown() override {
    if (registerHandler) registerHandler(nullptr);
    if (m_library) FreeLibrary(m_library);
  }

  // The document signed through the kit: new signature or the first empty field filled.
  std::string Sign(const std::string& document, bool fillField, const TempFolder& folder, const std::string& name,
                   bool visible = false) {
    // The order matters from here on: open, attach the signature, save so that the handler gets
    // its bytes, sign those bytes outside, insert the result, and release the handles last.
    const DWORD doc = create();
    EXPECT_TRUE(openMem(doc, document.data(), static_cast<DWORD>(document.size()), ""));
    DWORD sig = 0;
    if (fillField) {
      // Looks for the first field without a signature. A field that already has one is released at
      // once and sig goes back to 0, which keeps the loop running; with no empty field left sig
      // ends as 0 and the expectation below reports it.
      for (int i = 0; i < count(doc) && !sig; ++i) {
        sig = getSignature(doc, i);
        if (sig && hasSignature(sig)) sigDestroy(sig), sig = 0;
      }
      EXPECT_NE(sig, 0u) << "no empty field";
      EXPECT_TRUE(fill(doc, sig));
    } else {
      sig = sigCreate();
      // Set for invisible signatures too. The encrypted test later searches the written file for
      // this name, in plain and in hex form.
      setName(sig, "Erika Mustermann");
      if (visible) {
        // The sample documents have a single page, and RenderGray looks at page 1 as well.
        setPageNo(sig, 1);
        setRect(sig, m_rect);
        if (m_picture.empty()) {
          setText1(sig, "Erika Mustermann");
          // Chosen to strain the string writer: a letter outside ASCII, parentheses, and a
          // backslash directly before a line break. In a PDF literal string an unescaped backslash
          // at a line's end would swallow the break and join the two lines. The break makes this
          // text two lines of the drawn signature.
          setText2(sig, "M\xC3\xBCller (Test) \\\n27.12.2026\n");
        } else {
          setImage(sig, m_picture.c_str());
        }
      }
      EXPECT_TRUE(add(doc, sig));
    }
    // A test may call Sign twice. Without this, a save that did not reach the handler would go on
    // with the bytes of the previous signature.
    g_signed.clear();
    EXPECT_TRUE(save(doc, nullptr, nullptr, -1, 128, nullptr, nullptr));
    // Checked for presence alone: the signed file is built from the handler's bytes, not from this
    // buffer.
    const PdfKitBytes* saved = getPdf(doc);
    EXPECT_NE(saved, nullptr);
    const std::string data = folder.File(name + ".tmp");
    // This file serves twice: openssl signs it, and InsertSignatureFiles takes it again together
    // with the .p7s to build the result. It must therefore hold the handler's bytes unchanged.
    qem::testing::WriteWholeFile(data, g_signed);
    // With -binary openssl leaves line ends as they are; its text conversion would change the
    // digest and pdfsig would reject the signature. The cms command leaves the content out of its
    // output unless told otherwise, so the .p7s is a detached signature, in DER as a PDF embeds
    // it.
    const auto signing = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", data, "-outform", "DER", "-out",
                                     data + ".p7s", "-signer", qem::testing::PkiFile(qem::testing::kSignerCert),
                                     "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
    EXPECT_EQ(signing.exitCode, 0) << signing.output;
    EXPECT_EQ(InsertSignatureFiles(data, data + ".p7s", folder.File(name)), 0u);
    // Releases the handle of either branch, the one sigCreate made and the one getSignature handed
    // out, before the document goes.
    sigDestroy(sig);
    destroy(doc);
    return qem::testing::ReadFileOrEmpty(folder.File(name));
  }

  // Counts pdfsig's verdicts, one for each valid signature, so a document signed twice must give
  // 2. An invalid one reads "Signature is Invalid." and does not match. Searching on from at + 1
  // counts nothing twice, as each hit starts at a new place.
  static std::size_t ValidCount(const std::string& output) {
    std::size_t valid = 0;
    for (std::size_t at = output.find("Signature is Valid."); at != std::string::npos;
         at = output.find("Signature is Valid.", at + 1))
      ++valid;
    return valid;
  }

  HMODULE m_library = nullptr;
  PdfSignatureHandlerRecord m_record{};
  // Null until SetUp has bound them; TearDown relies on that to tell whether there is a handler to
  // withdraw.
  decltype(&PdfRegisterSignatureHandler) registerHandler = nullptr;
  decltype(&PdfSecureCreateObject) create = nullptr;
  decltype(&PdfSecureDestroyObject) destroy = nullptr;
  decltype(&PdfSecureOpenMemA) openMem = nullptr;
  decltype(&PdfSecureSaveInMemoryA) save = nullptr;
  decltype(&PdfSecureGetPdf) getPdf = nullptr;
  decltype(&PdfSecureAddSignature) add = nullptr;
  decltype(&PdfSecureSignSignatureField) fill = nullptr;
  decltype(&PdfSecureGetSignatureCount) count = nullptr;
  decltype(&PdfSecureGetSignature) getSignature = nullptr;
  decltype(&PdfSignatureCreateObject) sigCreate = nullptr;
  decltype(&PdfSignatureDestroyObject) sigDestroy = nullptr;
  decltype(&PdfSignatureSetNameA) setName = nullptr;
  decltype(&PdfSignatureGetHasSignature) hasSignature = nullptr;
  decltype(&PdfSignatureSetPageNo) setPageNo = nullptr;
  decltype(&PdfSignatureSetRect) setRect = nullptr;
  decltype(&PdfSignatureSetText1A) setText1 = nullptr;
  decltype(&PdfSignatureSetText2A) setText2 = nullptr;
  decltype(&PdfSecureGetErrorCode) errorCode = nullptr;
  decltype(&PdfSignatureSetImageFileNameA) setImage = nullptr;
  std::string m_picture;  // a visible signature shows this picture instead of its texts
  // Left, bottom, right, top in points from the page's lower left corner: 160 wide and 60 high.
  // The pixel limits in the drawing tests are computed from these numbers, so a change here has to
  // be followed there.
  float m_rect[4] = {20, 20, 180, 80};  // a visible signature's rectangle
};

// Signs a document without a form, then signs the result once more. The second signing has to
// append: if it changed one byte that the first signature covers, pdfsig would count 1 instead of
// 2.
TEST_F(KitSignature, NewSignatureThenSignedAgainStaysValid) {
  TempFolder folder("kit-pkcs7");
  const std::string once = Sign(FormDocument(false), false, folder, "once.pdf");
  const auto first = RunCommand({"pdfsig", folder.File("once.pdf")});
  EXPECT_EQ(ValidCount(first.output), 1u) << first.output;
  // pdfsig says this when a signature's byte range reaches the end of the file, so bytes left
  // outside the range would show up here although the signature is valid.
  EXPECT_NE(first.output.find("Total document signed"), std::string::npos) << first.output;
  // qpdf ends with a code other than 0 for warnings as well as for errors, so this also covers
  // damage that it could repair while reading.
  const auto check = RunCommand({"qpdf", "--check", folder.File("once.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  Sign(once, false, folder, "twice.pdf");
  const auto second = RunCommand({"pdfsig", folder.File("twice.pdf")});
  EXPECT_EQ(ValidCount(second.output), 2u) << second.output;
}

TEST_F(KitSignature, EmptyFieldFilled) {
  TempFolder folder("kit-fill");
  // The third argument's fill road takes the field that FormDocument put into object 4, with no
  // name, rectangle or text set by the test.
  Sign(FormDocument(true), true, folder, "filled.pdf");
  const auto verified = RunCommand({"pdfsig", folder.File("filled.pdf")});
  EXPECT_EQ(ValidCount(verified.output), 1u) << verified.output;
  // The field's own name in the report shows that the signature went into the existing field and
  // not into a new one.
  EXPECT_NE(verified.output.find("Unterschrift"), std::string::npos) << verified.output;
  // The field now holds its value: no empty field is left.
  const DWORD doc = create();
  const std::string bytes = qem::testing::ReadFileOrEmpty(folder.File("filled.pdf"));
  ASSERT_TRUE(openMem(doc, bytes.data(), static_cast<DWORD>(bytes.size()), ""));
  // Still one: filling has added no second field. An assertion, because index 0 is read next.
  ASSERT_EQ(count(doc), 1);
  const DWORD sig = getSignature(doc, 0);
  EXPECT_TRUE(hasSignature(sig));
  sigDestroy(sig);
  destroy(doc);
}

// Gray pixels of a 72 dpi rendering of page 1 (pdftoppm, PGM).
std::vector<unsigned char> RenderGray(const std::string& pdf, const std::string& base, int& width, int& height) {
  // At 72 dpi one pixel is one point, so callers can compare pixels with page coordinates
  // directly. With -singlefile the output is named base.pgm, without a page number.
  EXPECT_EQ(RunCommand({"pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, base}).exitCode, 0);
  const std::string image = qem::testing::ReadFileOrEmpty(base + ".pgm");
  int maxValue = 0, consumed = 0;
  // %n stores how many characters were read but does not count in the result, hence 3. One
  // whitespace byte separates the header from the pixels: "P5", "200 200" and "255" on three lines
  // make consumed 14, and the pixels start at 15. An unreadable image gives an empty vector, which
  // fails the callers' size check.
  if (std::sscanf(image.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3) return {};
  return std::vector<unsigned char>(image.begin() + consumed + 1, image.end());
}

// A visible signature with texts: valid, and the page shows ink inside its rectangle only.
TEST_F(KitSignature, VisibleSignatureDrawsInsideItsRectangle) {
  TempFolder folder("kit-visible");
  Sign(FormDocument(false), false, folder, "visible.pdf", true);
  const auto verified = RunCommand({"pdfsig", folder.File("visible.pdf")});
  EXPECT_EQ(ValidCount(verified.output), 1u) << verified.output;
  int width = 0, height = 0;
  const std::vector<unsigned char> pixels = RenderGray(folder.File("visible.pdf"), folder.File("page"), width, height);
  // Both assertions must hold before the loop, which computes indexes up to width × height - 1
  // without a further check.
  ASSERT_EQ(width, 200);
  ASSERT_EQ(pixels.size(), 200u * static_cast<std::size_t>(height));
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Light gray from smoothed edges does not count as ink, just the darker half of the scale.
      if (pixels[static_cast<std::size_t>(y * width + x)] > 128) continue;
      // The rectangle 20 to 180 by 20 to 80 with one point of tolerance on each side. PDF counts y
      // from the bottom and the image from the top, so on the page of 200 points the rows run from
      // 119 to 181.
      const bool in = x >= 19 && x <= 181 && y >= 200 - 81 && y <= 200 - 19;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 50) << "the texts are drawn";
  EXPECT_EQ(outside, 0) << "nothing outside the rectangle";
}

// The kit runs in its caller's process, whose locale may write a decimal comma: a visible
// signature of fractional places signed under the German locale keeps points in its /Rect, its
// appearance's /BBox and the text's Tf and Td, so qpdf and pdfsig read it.
TEST_F(KitSignature, VisibleSignatureUnderTheGermanLocale) {
  TempFolder folder("kit-visible-de");
  // Declared before Sign so that the kit's number writing runs under it. If the locale is not
  // installed the next assertion fails the test, which would otherwise pass without having tried a
  // decimal comma.
  qem::testing::ProcessLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.Active());
  // Each number has a fraction, so a comma would show in any of the four places.
  const float rect[4] = {20.25f, 20.5f, 180.75f, 80.4f};
  std::copy(std::begin(rect), std::end(rect), m_rect);
  const std::string bytes = Sign(FormDocument(false), false, folder, "visible.pdf", true);
  EXPECT_NE(bytes.find("/Rect [20.25 20.50 180.75 80.40]"), std::string::npos);
  // The box starts at the origin and has the rectangle's size: 180.75 - 20.25 = 160.50 wide and
  // 80.40 - 20.50 = 59.90 high.
  EXPECT_NE(bytes.find("/BBox [0 0 160.50 59.90]"), std::string::npos);
  // Fixes the form of the numbers and not their values: a point with two decimals for the size,
  // the line spacing and the vertical start.
  EXPECT_TRUE(
      std::regex_search(bytes, std::regex(R"(BT /Helv \d+\.\d\d Tf \d+\.\d\d TL 2 \d+\.\d\d Td)")));
  const auto verified = RunCommand({"pdfsig", folder.File("visible.pdf")});
  EXPECT_EQ(ValidCount(verified.output), 1u) << verified.output;
  // Looked for separately, because a signature covers bytes whatever they mean: a malformed number
  // could stand in a file whose signature is valid.
  EXPECT_EQ(verified.output.find("Bad bounding box"), std::string::npos) << verified.output;
  const auto check = RunCommand({"qpdf", "--check", folder.File("visible.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

// A rectangle narrower than the lines at the size its height gives: the size is lowered until
// the widest line ends inside, so pdftotext reads every line whole there, with the same bytes
// under the German locale as under C; a rectangle the lines fit keeps the size of its height.
TEST_F(KitSignature, LinesWiderThanTheRectangleAreMadeSmallerToFit) {
  struct Case {
    const char* name;
    float rect[4];
    const char* size;  // the Tf expected, empty: any smaller than 12
  };
  // Both rectangles are 60 points high, so the height suggests the same size for both, and a
  // smaller one in the narrow case can come from the width of 60 instead of 160 alone.
  const Case cases[] = {{"wide", {20, 20, 180, 80}, "12.00"}, {"narrow", {20, 20, 80, 80}, ""}};
  for (const Case& c : cases) {
    std::vector<std::string> appearances;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + locale);
      qem::testing::ProcessLocale process(locale);
      ASSERT_TRUE(process.Active());
      TempFolder folder("kit-fit");
      std::copy(std::begin(c.rect), std::end(c.rect), m_rect);
      const std::string bytes = Sign(FormDocument(false), false, folder, "fit.pdf", true);
      std::smatch tf;
      // Group 0 is the text block from BT to ET, kept for the comparison of the locales; group 1
      // is the font size. The block has to stand on one line to match.
      ASSERT_TRUE(std::regex_search(bytes, tf, std::regex(R"(BT /Helv (\d+\.\d\d) Tf[^\n]*ET)")));
      appearances.push_back(tf.str(0));
      // ParseNumber is used because strtod follows the process locale and would stop at the point
      // under de_DE. A size that cannot be parsed counts as 12.0 and so fails the comparison.
      if (*c.size) EXPECT_EQ(tf.str(1), c.size);
      else EXPECT_LT(platform::ParseNumber(tf.str(1)).value_or(12.0), 12.0) << tf.str(0);
      const double box[4] = {c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
      const qem::testing::ShownInRectangle shown = qem::testing::ShownIn(folder.File("fit.pdf"), 1, box, folder.File("shown"));
      for (const char* line : {"Erika Mustermann", "M\xC3\xBCller (Test) \\", "27.12.2026"})
        EXPECT_NE(shown.text.find(line), std::string::npos) << line << " in: " << shown.text;
      EXPECT_EQ(ValidCount(RunCommand({"pdfsig", folder.File("fit.pdf")}).output), 1u);
    }
    ASSERT_EQ(appearances.size(), 2u);
    // The whole text block has to be the same in both runs, so a locale that altered any number in
    // it would show, not just one that altered the size.
    EXPECT_EQ(appearances[0], appearances[1]);
  }
}

// A document whose last cross-reference section is a stream (qpdf's object streams): the
// update behind it writes its section as a stream too, the signature is valid, and a second
// signature behind the kit's own stream keeps both valid.
TEST_F(KitSignature, BehindACrossReferenceStream) {
  TempFolder folder("kit-xrefstream");
  qem::testing::WriteWholeFile(folder.File("classic.pdf"), FormDocument(true));
  const auto made =
      RunCommand({"qpdf", "--object-streams=generate", folder.File("classic.pdf"), folder.File("streams.pdf")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string streams = qem::testing::ReadFileOrEmpty(folder.File("streams.pdf"));
  // Guards the test's own premise: with a classic table in the input, the checks below would say
  // nothing about cross-reference streams.
  ASSERT_NE(streams.find("/XRef"), std::string::npos) << "qpdf wrote a cross-reference stream";
  const std::string once = Sign(streams, true, folder, "signed.pdf");
  const auto verified = RunCommand({"pdfsig", folder.File("signed.pdf")});
  EXPECT_EQ(ValidCount(verified.output), 1u) << verified.output;
  EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
  const auto check = RunCommand({"qpdf", "--check", folder.File("signed.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The update's own section is a cross-reference stream, and a second signature reads it.
  const std::size_t last = once.rfind("startxref");
  ASSERT_NE(last, std::string::npos);
  // "startxref" and its newline are 10 characters; the conversion stops at the first character
  // after the number.
  const std::size_t section = std::stoul(once.substr(last + 10));
  ASSERT_LT(section, once.size());
  // " obj" with its newline is 5 characters and "<< " another 3, so the type has to be the first
  // entry of the object at that offset. With a classic table there the two positions differ and
  // the check fails.
  EXPECT_EQ(once.find("/Type /XRef", section), once.find(" obj\n", section) + 8) << once.substr(section, 80);
  // A new signature this time, as the only field of the document has been filled by the first
  // call.
  Sign(once, false, folder, "twice.pdf");
  const auto twice = RunCommand({"pdfsig", folder.File("twice.pdf")});
  EXPECT_EQ(ValidCount(twice.output), 2u) << twice.output;
  const auto checkTwice = RunCommand({"qpdf", "--check", folder.File("twice.pdf")});
  EXPECT_EQ(checkTwice.exitCode, 0) << checkTwice.output;
  EXPECT_EQ(checkTwice.output.find("WARNING"), std::string::npos) << checkTwice.output;
}

// A visible signature with a picture (a black JPEG that pdftoppm wrote): drawn inside the
// rectangle, as large as its proportions allow (60 × 60 points at the left), nothing outside;
// the signature stays valid.
TEST_F(KitSignature, VisibleSignatureShowsItsPicture) {
  TempFolder folder("kit-picture");
  // One page of 100 × 100 points painted by a single rectangle in the default fill colour, black.
  // The 18 bytes of /Length are the 16 characters of the drawing command and two newlines. There
  // is no cross-reference table, so pdftoppm has to find the objects by itself.
  std::string black = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids "
                      "[3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                      "/Contents 4 0 R >>\nendobj\n4 0 obj\n<< /Length 18 >>\nstream\n0 0 100 100 re f\n\nendstream\n"
                      "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  qem::testing::WriteWholeFile(folder.File("black.pdf"), black);
  // 100 points at 36 dpi give a picture of 50 × 50 pixels, square like the page, which is why a
  // square is expected in the signature.
  const auto made = RunCommand({"pdftoppm", "-jpeg", "-r", "36", "-singlefile", folder.File("black.pdf"),
                                folder.File("black")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  m_picture = folder.File("black.jpg");
  Sign(FormDocument(false), false, folder, "picture.pdf", true);
  const auto verified = RunCommand({"pdfsig", folder.File("picture.pdf")});
  EXPECT_EQ(ValidCount(verified.output), 1u) << verified.output;
  int width = 0, height = 0;
  const std::vector<unsigned char> pixels = RenderGray(folder.File("picture.pdf"), folder.File("page"), width, height);
  ASSERT_EQ(width, 200);
  ASSERT_EQ(pixels.size(), 200u * static_cast<std::size_t>(height));
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (pixels[static_cast<std::size_t>(y * width + x)] > 128) continue;
      // The square takes the full height of 60 points and starts at the left edge, so it spans 20
      // to 80 in x, again with one point of tolerance.
      const bool in = x >= 19 && x <= 81 && y >= 200 - 81 && y <= 200 - 19;
      (in ? inside : outside)++;
    }
  // The full square is 60 × 60 = 3600 pixels; the limit leaves room for pale edges but not for a
  // picture drawn clearly smaller.
  EXPECT_GT(inside, 3000) << "the picture fills its square";
  EXPECT_EQ(outside, 0) << "nothing outside the picture's place";
  const auto check = RunCommand({"qpdf", "--check", folder.File("picture.pdf")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// One way of encrypting the sample document and whether the kit is expected to sign it; where
// signs is false, the refusal itself is tested.
struct EncryptedKitCase {
  const char* name;
  std::vector<std::string> encryption;  // qpdf's --encrypt arguments
  bool signs;
};

// The cast to unsigned char matters where char is signed: a byte such as 0xC3 would be negative
// and index before the table. As it is, 0xC3 gives "c3".
std::string LowerHexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char b : bytes) {
    hex.push_back(kDigits[static_cast<unsigned char>(b) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(b) & 15]);
  }
  return hex;
}

// RC4 documents get an update encrypted with their keys: a visible signature (its texts drawn),
// then the empty field filled; qpdf decrypts the new strings, pdfsig finds both valid, and no
// text of the update stands in the file in plain text. An AES document gets no update: the
// signature is refused where it is attached, with the kit's code for it.
TEST_F(KitSignature, Rc4DocumentsGetAnEncryptedUpdateAesDocumentsNone) {
  const EncryptedKitCase kCases[] = {
      {"RC4-40", {"", "owner", "40"}, true},
      {"RC4-128", {"", "owner", "128", "--use-aes=n"}, true},
      {"AES-128", {"", "owner", "128", "--use-aes=y"}, false},
  };
  for (const EncryptedKitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("kit-encrypted");
    qem::testing::WriteWholeFile(folder.File("plain.pdf"), FormDocument(true));
    // qpdf objects to writing RC4 without the first switch. The arguments after --encrypt belong
    // to it until the closing "--", so the file names have to come behind that.
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt"};
    args.insert(args.end(), c.encryption.begin(), c.encryption.end());
    args.insert(args.end(), {"--", folder.File("plain.pdf"), folder.File("enc.pdf")});
    const auto made = RunCommand(args);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string encrypted = qem::testing::ReadFileOrEmpty(folder.File("enc.pdf"));
    if (!c.signs) {
      const DWORD doc = create();
      ASSERT_TRUE(openMem(doc, encrypted.data(), static_cast<DWORD>(encrypted.size()), ""));
      const DWORD sig = sigCreate();
      setName(sig, "Erika Mustermann");
      // Done by hand because Sign expects add to succeed. The error code is asked from the
      // document, so it is read before the document is destroyed.
      EXPECT_FALSE(add(doc, sig));
      EXPECT_EQ(errorCode(doc), kPdfKitCannotEncrypt);
      sigDestroy(sig);
      destroy(doc);
      continue;
    }
    // The new signature comes first, so the second call meets one filled and one empty field, and
    // the search in Sign has to pass over the filled one.
    const std::string once = Sign(encrypted, false, folder, "once.pdf", true);
    Sign(once, true, folder, "twice.pdf");
    const auto verified = RunCommand({"pdfsig", folder.File("twice.pdf")});
    EXPECT_EQ(ValidCount(verified.output), 2u) << verified.output;
    EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
    const auto check = RunCommand({"qpdf", "--check", folder.File("twice.pdf")});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The JSON shows strings after decryption; the name appears in readable form if the update was
    // encrypted with the right key for its object.
    const auto json = RunCommand({"qpdf", "--json", folder.File("twice.pdf")});
    EXPECT_NE(json.output.find("Erika Mustermann"), std::string::npos) << "decrypted with the file's keys";
    int width = 0, height = 0;
    const std::vector<unsigned char> pixels = RenderGray(folder.File("once.pdf"), folder.File("page"), width, height);
    std::size_t ink = 0;
    for (const unsigned char pixel : pixels) ink += pixel <= 128;
    EXPECT_GT(ink, 50u) << "the appearance's stream decrypts to its texts";
    std::string written = qem::testing::ReadFileOrEmpty(folder.File("twice.pdf"));
    // Empties the signatures' hex values, since the certificate inside could contain the signer's
    // name quite properly. Offset 10 is the "<" of the match; it is removed together with the
    // digits, so the same place does not match again and the search moves on.
    for (std::size_t at = written.find("/Contents <"); at != std::string::npos; at = written.find("/Contents <", at + 1))
      written.erase(at + 10, written.find('>', at) - at - 10);
    EXPECT_EQ(written.find("Erika Mustermann"), std::string::npos);
    // A string may be written in hex as well, so an unencrypted name could hide from the plain
    // search above.
    EXPECT_EQ(written.find(LowerHexOf("Erika Mustermann")), std::string::npos);
    EXPECT_EQ(written.find("Unterschrift"), std::string::npos);
  }
}

}  // namespace
