// The viewer's buttons found on a screenshot by their images (the program's toolbar strips, as
// the source tree holds them), and its menu entries reached by their keys, as a user does.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "testing/command.h"

namespace qem::testing {

// Image index of a toolbar strip (32 by 31 pixels each).
inline QImage StripIcon(UINT strip, int index) {
  const QImage whole(QString::fromStdString(std::string(QEM_VIEWER_BITMAPS) + "/" + std::to_string(strip) + ".xpm"));
  return whole.copy(index * 32, 0, 32, 31).convertToFormat(QImage::Format_RGB32);
}

// The centre of the first place in the top rows of the shot that shows the icon (a few pixels
// may differ), (-1, -1) when none does.
inline QPoint FindIcon(const QImage& shot, const QImage& icon, int rows = 160) {
  const QImage screen = shot.convertToFormat(QImage::Format_RGB32);
  const int w = icon.width(), h = icon.height();
  for (int y = 0; y + h <= std::min(rows, screen.height()); ++y) {
    for (int x = 0; x + w <= screen.width(); ++x) {
      int misses = 0;
      for (int dy = 0; dy < h && misses <= 8; ++dy) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y + dy)) + x;
        const auto* want = reinterpret_cast<const QRgb*>(icon.constScanLine(dy));
        for (int dx = 0; dx < w && misses <= 8; ++dx) misses += (line[dx] & 0xFFFFFFu) != (want[dx] & 0xFFFFFFu);
      }
      if (misses <= 8) return QPoint(x + w / 2, y + h / 2);
    }
  }
  return QPoint(-1, -1);
}

// The first mapped window whose name matches (Qt names hidden helper windows like the frame),
// 0 when none is.
inline unsigned long VisibleWindow(const std::string& namePattern) {
  const auto found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", namePattern});
  return found.exitCode == 0 ? std::strtoul(found.output.c_str(), nullptr, 10) : 0;
}

// Gives the mapped window of that name the keyboard (there is no window manager) and types the
// keys, one by one.
inline void TypeKeys(const std::string& namePattern, const std::vector<std::string>& keys) {
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(VisibleWindow(namePattern))});
  for (const std::string& key : keys) RunCommand({"xdotool", "key", "--delay", "150", key});
}

}  // namespace qem::testing
