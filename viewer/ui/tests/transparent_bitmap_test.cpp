// Bitmaps drawn with light grey let through, and the zoom bar's buttons showing them (their
// alternate bitmap while unusable).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QToolButton>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/transparent_bitmap.h"
#include "viewer/ui/zoom_bar.h"

namespace {

// Checks colour-key drawing on small solid images and then the zoom bar's icons that rely on such
// transparency. Filled makes the images, and DrawnOnBlue paints one at (2, 3) on a larger blue
// target, which leaves a blue margin to compare against. The zoom bar test needs the Qt fixture
// for its widgets; the drawing test works on images alone.
QImage Filled(QRgb colour, int w = 8, int h = 6) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QImage DrawnOnBlue(const QImage& bitmap) {
  QImage target = Filled(qRgb(0, 0, 200), 12, 10);
  QPainter painter(&target);
  DrawTransparent(painter, bitmap, QPoint(2, 3), kTransparentGrey);
  painter.end();
  return target;
}

TEST(TransparentBitmap, OnlyTheTransparentColourLetsTheBackgroundThrough) {
  // No pixel of the colour: drawn unchanged; all of it: the target unchanged.
  const QImage red = Filled(qRgb(200, 0, 0));
  EXPECT_EQ(DrawnOnBlue(red).copy(2, 3, 8, 6), red);
  EXPECT_EQ(DrawnOnBlue(Filled(kTransparentGrey)), Filled(qRgb(0, 0, 200), 12, 10));
  QImage mixed = Filled(kTransparentGrey);
  // The black pixel (1, 1) lands at (1+2, 1+3) = (3, 4) on the target. Its right neighbour is
  // still the transparent grey, so (4, 4) must stay blue.
  mixed.setPixel(1, 1, qRgb(0, 0, 0));
  const QImage drawn = DrawnOnBlue(mixed);
  EXPECT_EQ(drawn.pixel(3, 4), qRgb(0, 0, 0));
  EXPECT_EQ(drawn.pixel(4, 4), qRgb(0, 0, 200));
  EXPECT_EQ(drawn.pixel(0, 0), qRgb(0, 0, 200)) << "outside the bitmap";
}

class ZoomBarBitmapsTest : public QtTest {};

TEST_F(ZoomBarBitmapsTest, ButtonsShowTheirBitmapsAndTheAlternateWhileUnusable) {
  CqemZoomBar bar([](UINT) {}, [] {}, [] {}, [] {});
  for (UINT id : {CqemZoomBar::kIdFirst, CqemZoomBar::kIdPrevious, CqemZoomBar::kIdNext, CqemZoomBar::kIdLast,
                  CqemZoomBar::kIdBlackWhite, CqemZoomBar::kIdGrey, CqemZoomBar::kIdUnprocessed}) {
    SCOPED_TRACE(id);
    ASSERT_NE(bar.Button(id), nullptr);
    EXPECT_FALSE(bar.Button(id)->icon().isNull()) << "the program's bitmap";
  }
  // Both states are taken from one icon, so the alternate picture appears by disabling the button,
  // without setting another icon.
  const QIcon icon = bar.Button(CqemZoomBar::kIdNext)->icon();
  const QImage usable = icon.pixmap(32, 32, QIcon::Normal).toImage();
  const QImage unusable = icon.pixmap(32, 32, QIcon::Disabled).toImage();
  EXPECT_NE(usable, unusable);
  EXPECT_EQ(qAlpha(usable.pixel(0, 0)), 0) << "the grey corner lets the bar through";
  // Number 2 stands for the Next button here, as the check below shows.
  bar.EnableNavButton(2, false);
  EXPECT_FALSE(bar.Button(CqemZoomBar::kIdNext)->isEnabled());
}

}  // namespace
