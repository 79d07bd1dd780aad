// The page image operations: turns by their corners, the grey copy, the threshold's two sides.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/imaging/transforms.h"

namespace {

// 3 x 2 pixels: the top-left one red, the rest white.
QImage CornerImage() {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  return image;
}

TEST(ImagingTransforms, TurnsMoveTheCorner) {
  struct Case {
    int degrees;
    QSize size;
    QPoint red;
  };
  const Case kCases[] = {{90, {2, 3}, {1, 0}}, {180, {3, 2}, {2, 1}}, {270, {2, 3}, {0, 2}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.degrees);
    const QImage turned = platform::imaging::RotatedCopy(CornerImage(), c.degrees);
    ASSERT_EQ(turned.size(), c.size);
    EXPECT_EQ(turned.pixel(c.red), qRgb(255, 0, 0));
  }
  EXPECT_TRUE(platform::imaging::RotatedCopy(CornerImage(), 45).isNull());
  EXPECT_TRUE(platform::imaging::RotatedCopy(QImage(), 90).isNull());
}

TEST(ImagingTransforms, GreyAndThreshold) {
  const QImage grey = platform::imaging::GreyCopy(CornerImage());
  const QRgb red = grey.pixel(0, 0);
  EXPECT_EQ(qRed(red), qGreen(red));
  EXPECT_EQ(qGreen(red), qBlue(red));
  EXPECT_EQ(grey.pixel(1, 0), qRgb(255, 255, 255));
  // A grey of 100 lies below 128 and above 128 - 126; white stays white at the highest threshold.
  QImage dark = CornerImage();
  dark.setPixel(0, 0, qRgb(100, 100, 100));
  EXPECT_EQ(platform::imaging::ThresholdCopy(dark, 0).pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(platform::imaging::ThresholdCopy(dark, -1000).pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(platform::imaging::ThresholdCopy(dark, 1000).pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(platform::imaging::ThresholdCopy(dark, 1000).pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_TRUE(platform::imaging::GreyCopy(QImage()).isNull());
}

}  // namespace
