// The built-in images, the done badge, the file-type icon cache and the two-rendering
// transparency of shell icons.
#include <gtest/gtest.h>

#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/shell_file_type_icon.h"
#include "tender/signer/ui/tests/ui_test_app.h"

namespace {

// Counts only alpha 0; a half-transparent pixel does not count. The conversion gives images
// without an alpha channel the value 255 throughout, so they yield 0.
int TransparentPixels(const QImage& image) {
  int count = 0;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) == 0) ++count;
  return count;
}

TEST(BuiltInImages, SizesTransparencyAndBadge) {
  UiTestApp();
  struct ImageCase {
    const char* name;
    QPixmap pixmap;
    QSize size;
  };
  // Filled inside the test and after UiTestApp(), because a QPixmap needs a running application; a
  // table at namespace scope would be built too early.
  const ImageCase kImageCases[] = {
      {"blank", blankIcon(), {16, 16}},
      {"check", checkMarkIcon(), {16, 13}},
      {"cross", crossMarkIcon(), {16, 13}},
      {"badge", doneBadge(), {16, 16}},
      {"folder", folderIcon(false), {16, 16}},
      {"open folder", folderIcon(true), {16, 16}},
      {"alt folder", altFolderIcon(false), {16, 16}},
      {"open alt folder", altFolderIcon(true), {16, 16}},
      {"sia", siaIcon(), {16, 16}},
      {"info", infoPicture(), {93, 81}},
  };
  for (const ImageCase& c : kImageCases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.pixmap.isNull());
    EXPECT_EQ(c.pixmap.size(), c.size);
  }
  // 16 x 16 = 256, so each pixel is transparent.
  EXPECT_EQ(TransparentPixels(blankIcon().toImage()), 256) << "blankIcon draws nothing";
  EXPECT_EQ(TransparentPixels(siaIcon().toImage()), 0);
  // The mask drops the alpha byte and compares the colour alone.
  EXPECT_EQ(siaIcon().toImage().pixel(0, 0) & 0xffffff, 0xffffffu) << "transparent became white";
  EXPECT_EQ(checkMarkIcon().toImage().pixel(15, 0), qRgb(0x00, 0xb0, 0x00));

  const QPixmap badged = withDoneBadge(blankIcon());
  // blankIcon is transparent throughout, so the opaque pixels beside the badge come from
  // withDoneBadge itself.
  EXPECT_EQ(TransparentPixels(badged.toImage()), 0) << "the copy is wholly opaque";
  EXPECT_EQ(badged.toImage().pixel(1, 1), qRgb(0x00, 0xff, 0x00));
  EXPECT_EQ(signStateIcon(1).toImage(), signatureOkIcon().toImage());
  EXPECT_EQ(signStateIcon(3).toImage(), signatureUnknownIcon().toImage());
}

TEST(FileTypeIcons, OneEntryPerLowerCaseExtension) {
  UiTestApp();
  const QPixmap upper = fileTypeIcon("Angebot.PDF");
  // Read after the first lookup, so that an unchanged size proves the second one added nothing.
  // The absolute number depends on what other tests looked up before.
  const int withPdf = fileTypeIconCacheSize();
  const QPixmap lower = fileTypeIcon("formblatt.pdf");
  EXPECT_EQ(fileTypeIconCacheSize(), withPdf) << ".PDF and .pdf share the entry pdf";
  EXPECT_EQ(upper.toImage(), lower.toImage());
  EXPECT_EQ(upper.height(), 16);
  fileTypeIcon("README");
  const int withEmpty = fileTypeIconCacheSize();
  fileTypeIcon("LICENSE");
  EXPECT_EQ(fileTypeIconCacheSize(), withEmpty) << "names without a dot share the empty extension";
  EXPECT_GT(TransparentPixels(fileTypeIcon("x.unknownextension").toImage()), 0)
      << "its background is transparent";
}

TEST(FileTypeIcons, PureBlackAndWhiteStayOpaque) {
  UiTestApp();
  QImage onWhite(2, 1, QImage::Format_RGB32), onBlack(2, 1, QImage::Format_RGB32);
  onWhite.setPixel(0, 0, qRgb(0, 0, 0));  // a black shape: black on both
  onBlack.setPixel(0, 0, qRgb(0, 0, 0));
  onWhite.setPixel(1, 0, qRgb(255, 255, 255));  // background: differs
  onBlack.setPixel(1, 0, qRgb(0, 0, 0));
  // The background is told by its difference: the second pixel is 255 on white and 0 on black, so
  // it becomes fully transparent. The first is 0 on both and stays opaque, which a rule that
  // simply removed black would get wrong.
  const QImage result = transparentFromRenderings(onWhite, onBlack);
  EXPECT_EQ(result.pixel(0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(qAlpha(result.pixel(1, 0)), 0);
}

}  // namespace
