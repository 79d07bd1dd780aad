// The page image operations on QImage.
#include "platform/imaging/transforms.h"

#include <QTransform>

#include <algorithm>
#include <exception>

#include "platform/os/fault.h"

namespace platform::imaging {

namespace {

constexpr int kMinimumThreshold = -126;
constexpr int kMaximumThreshold = 127;
constexpr int kMiddle = 128;

}  // namespace

QImage RotatedCopy(const QImage& image, int degrees) noexcept {
  try {
    if (image.isNull() || (degrees != 90 && degrees != 180 && degrees != 270)) return {};
    return image.transformed(QTransform().rotate(degrees));
  } catch (const std::exception&) {
    return platform::Caught(__func__, QImage());
  }
}

QImage GreyCopy(const QImage& image) noexcept {
  try {
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
  } catch (const std::exception&) {
    return platform::Caught(__func__, QImage());
  }
}

QImage ThresholdCopy(const QImage& image, int threshold) noexcept {
  try {
    if (image.isNull()) return {};
    const int limit = kMiddle + std::clamp(threshold, kMinimumThreshold, kMaximumThreshold);
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage out(grey.size(), QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y) {
      const uchar* in = grey.constScanLine(y);
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < grey.width(); ++x) line[x] = in[x] >= limit ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return out;
  } catch (const std::exception&) {
    return platform::Caught(__func__, QImage());
  }
}

}  // namespace platform::imaging
