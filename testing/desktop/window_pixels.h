// DarkPixelsOfWindow: how many pixels of a screenshot inside a window's rectangle (xdotool's
// geometry of the window id, WindowRectangle) are dark, as text on a light dialog is. Needs
// DISPLAY (XSession) and Qt's image reading (Qt6::Gui).
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "testing/command.h"

namespace qem::testing {

// The window's rectangle on the screen; empty when it is gone.
inline QRect WindowRectangle(unsigned long window) {
  const auto geometry = RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  int x = 0, y = 0, width = 0, height = 0;
  std::istringstream lines(geometry.output);
  for (std::string line; std::getline(lines, line);) {
    const auto value = [&](const char* key) { return std::atoi(line.c_str() + std::strlen(key)); };
    if (line.rfind("X=", 0) == 0) x = value("X=");
    if (line.rfind("Y=", 0) == 0) y = value("Y=");
    if (line.rfind("WIDTH=", 0) == 0) width = value("WIDTH=");
    if (line.rfind("HEIGHT=", 0) == 0) height = value("HEIGHT=");
  }
  return geometry.exitCode == 0 ? QRect(x, y, width, height) : QRect();
}

inline int DarkPixelsOfWindow(const std::string& shot, unsigned long window) {
  const QRect area = WindowRectangle(window);
  const QImage image(QString::fromStdString(shot));
  int dark = 0;
  for (int row = std::max(area.top(), 0); row <= std::min(area.bottom(), image.height() - 1); ++row)
    for (int column = std::max(area.left(), 0); column <= std::min(area.right(), image.width() - 1);
         ++column)
      dark += qGray(image.pixel(column, row)) < 96;
  return dark;
}

}  // namespace qem::testing
