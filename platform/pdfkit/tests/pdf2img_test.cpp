// The kit's page-image library: pages rendered into image files against pdftoppm, passwords of
// files qpdf encrypted, and the refusals (unknown token, no document, page outside).
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pdfkit/pdf2img.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// Each showpage ends a page, so the two of them give the page count of 2 that both tests rely on.
// A failed ghostscript run is only recorded; the path is returned all the same.
std::string Pdf2ImgFixture() {
  const std::string path = qem::testing::TempPath("pages.pdf");
  const auto made = qem::testing::RunCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", path, "-c",
       "/Helvetica findfont 80 scalefont setfont 50 600 moveto (First) show showpage "
       "50 300 moveto (Second) show showpage"});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

// Share of pixels whose channels differ by less than 64 in sum.
double Agreement(const QImage& a, const QImage& b) {
  // Unequal sizes score 0, which also keeps b.pixel inside its image, since the loops run over a's
  // dimensions.
  if (a.size() != b.size()) return 0;
  long close = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // Small differences in edge smoothing are tolerated: channel differences of 20, 20 and 20
      // sum to 60 and count as close, while 30, 20 and 14 sum to 64 and do not.
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 64)
        ++close;
    }
  return static_cast<double>(close) / (static_cast<double>(a.width()) * a.height());
}

TEST(Pdf2Img, RendersPagesAsPdftoppmDoes) {
  const std::string pdf = Pdf2ImgFixture();
  ASSERT_TRUE(Pdf2ImgInitialize());
  const DWORD object = Pdf2ImgCreateObject();
  ASSERT_NE(object, 0u);
  ASSERT_TRUE(Pdf2ImgOpenA(object, pdf.c_str(), ""));
  EXPECT_EQ(Pdf2ImgGetPageCount(object), 2);
  const std::string image = qem::testing::TempPath("page2.bmp");
  ASSERT_TRUE(Pdf2ImgCreateImageA(object, image.c_str()));
  EXPECT_TRUE(Pdf2ImgSetResolution(object, 72));
  // The refused value must leave 72 in force: page 2 is rendered next, and another resolution
  // would change the image size and bring Agreement to 0.
  EXPECT_FALSE(Pdf2ImgSetResolution(object, 5));
  ASSERT_TRUE(Pdf2ImgRenderPage(object, 2));
  // Pages count from 1, so 3 and 0 are the nearest numbers outside a two-page file.
  EXPECT_FALSE(Pdf2ImgRenderPage(object, 3));
  EXPECT_FALSE(Pdf2ImgRenderPage(object, 0));
  EXPECT_TRUE(Pdf2ImgCloseImage(object));
  EXPECT_FALSE(Pdf2ImgRenderPage(object, 1)) << "no image file named";
  Pdf2ImgDestroyObject(object);
  EXPECT_EQ(Pdf2ImgGetPageCount(object), 0) << "a destroyed object is unknown";

  const std::string prefix = qem::testing::TempPath("ppm");
  // With -singlefile pdftoppm adds only ".png" to the prefix and no page number; the file name
  // read below depends on that.
  const auto peer = qem::testing::RunCommand(
      {"pdftoppm", "-r", "72", "-f", "2", "-l", "2", "-png", "-singlefile", pdf, prefix});
  ASSERT_EQ(peer.exitCode, 0) << peer.output;
  const QImage ours(QString::fromStdString(image));
  const QImage theirs = QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(ours.isNull());
  EXPECT_GE(Agreement(ours.convertToFormat(QImage::Format_RGB32), theirs), 0.99);
  EXPECT_TRUE(Pdf2ImgUnInitialize());
}

TEST(Pdf2Img, PasswordsAndRefusals) {
  const std::string plain = Pdf2ImgFixture();
  const std::string locked = qem::testing::TempPath("locked.pdf");
  // The user password is "user", the owner password "owner", the key 256 bits; "--" ends the
  // encryption options.
  const auto encrypted =
      qem::testing::RunCommand({"qpdf", "--encrypt", "user", "owner", "256", "--", plain, locked});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  const DWORD object = Pdf2ImgCreateObject();
  // One object goes through all the opens, so a refused password must not keep a later correct one
  // from working.
  EXPECT_FALSE(Pdf2ImgOpenA(object, locked.c_str(), ""));
  EXPECT_FALSE(Pdf2ImgOpenA(object, locked.c_str(), "wrong"));
  EXPECT_TRUE(Pdf2ImgOpenA(object, locked.c_str(), "user"));
  EXPECT_EQ(Pdf2ImgGetPageCount(object), 2);
  EXPECT_FALSE(Pdf2ImgOpenA(object, qem::testing::TempPath("none.pdf").c_str(), ""));
  EXPECT_EQ(Pdf2ImgGetPageCount(object), 0) << "a failed open closes the old document";
  EXPECT_FALSE(Pdf2ImgOpenA(object, nullptr, nullptr));
  Pdf2ImgDestroyObject(object);
  // The file exists and opens without a password, so only the token 0 can cause this refusal.
  EXPECT_FALSE(Pdf2ImgOpenA(0, plain.c_str(), ""));
  EXPECT_FALSE(Pdf2ImgCreateImageA(12345, "x.bmp"));
  EXPECT_FALSE(Pdf2ImgClose(0));
}

}  // namespace
