// Whether a screenshot of the tray panel shows an icon resource, drawn as the tray draws it (the
// resource's QIcon at the panel's icon size, which is found by trying the sizes). Header only:
// the includer links Qt6::Gui.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdlib>

#include "testing/desktop/x_session.h"

namespace qem::testing {

// True when at least 97% of the icon's opaque pixels are (nearly) the same at one place.
inline bool PanelShowsIcon(const QImage& shot, const QString& resourceFile) {
  const QImage resource(resourceFile);
  for (int size = XSession::kTrayHeight; size >= 12; --size) {
    const QImage icon = QIcon(QPixmap::fromImage(resource))
                            .pixmap(size, size)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) == 255;
    if (opaque == 0) continue;
    const int allowed = opaque * 3 / 100;
    for (int x = 0; x + icon.width() <= shot.width(); ++x)
      for (int y = 0; y + icon.height() <= shot.height(); ++y) {
        int misses = 0;
        for (int py = 0; py < icon.height() && misses <= allowed; ++py)
          for (int px = 0; px < icon.width(); ++px) {
            const QRgb p = icon.pixel(px, py);
            if (qAlpha(p) != 255) continue;
            const QRgb s = shot.pixel(x + px, y + py);
            if (std::abs(qRed(p) - qRed(s)) + std::abs(qGreen(p) - qGreen(s)) +
                    std::abs(qBlue(p) - qBlue(s)) > 30)
              ++misses;
          }
        if (misses <= allowed) return true;
      }
  }
  return false;
}

}  // namespace qem::testing
