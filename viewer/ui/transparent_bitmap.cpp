// DrawTransparent through a mask of the transparent colour.
#include "viewer/ui/transparent_bitmap.h"

#include <QPainter>

QImage TransparentCopy(const QImage& bitmap, QRgb transparent) {
  // Converted to 32 bits per pixel so that a scan line can be read as QRgb values; the caller's
  // image stays unchanged.
  QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    // Alpha is left out of the comparison: 0xFFC0C0C0 matches 0x00C0C0C0, and 0 is fully
    // transparent.
    for (int x = 0; x < copy.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == (transparent & 0xFFFFFFu)) line[x] = 0;
  }
  return copy;
}

void DrawTransparent(QPainter& painter, const QImage& bitmap, QPoint at, QRgb transparent) {
  if (bitmap.isNull() || !painter.isActive()) return;
  painter.drawImage(at, TransparentCopy(bitmap, transparent));
}
