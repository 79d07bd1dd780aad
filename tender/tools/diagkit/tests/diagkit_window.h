// The staged diagkit's windows on a private Xvfb, found by their titles with xdotool: their
// place and size, their dark pixels in a screenshot, and clicks at a control's place given in
// dialog units.
#pragma once

#include <QImage>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace diagkit_test {

struct DiagkitWindow {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

inline DiagkitWindow findDiagkitWindow(const std::string& pattern, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    const auto found = qem::testing::RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern});
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) continue;
      DiagkitWindow w;
      w.id = std::stoul(line);
      const auto shape = qem::testing::RunCommand({"xdotool", "getwindowgeometry", line});
      const auto at = shape.output.find("Position: ");
      const auto size = shape.output.find("Geometry: ");
      if (at == std::string::npos || size == std::string::npos) continue;
      std::sscanf(shape.output.c_str() + at + 10, "%d,%d", &w.x, &w.y);
      std::sscanf(shape.output.c_str() + size + 10, "%dx%d", &w.width, &w.height);
      if (w.width > 50) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

inline int darkPixels(const qem::testing::XSession& session, const DiagkitWindow& w, const std::string& name) {
  const std::string shot = qem::testing::TempPath(name);
  session.Screenshot(shot);
  const QImage image(QString::fromStdString(shot));
  int dark = 0;
  for (int y = w.y; y < w.y + w.height && y < image.height(); ++y)
    for (int x = w.x; x < w.x + w.width && x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 80;
  return dark;
}

// Until the control at that place in dialog units shows (its label's dark pixels in a
// screenshot); false after the limit. The analysis's last step shows its report's buttons.
inline bool waitForUnits(const qem::testing::XSession& session, const DiagkitWindow& w, int x, int y, int width,
                         int height, int timeoutMs = 20000) {
  const DiagkitWindow place{w.id, w.x + x * 6 / 4, w.y + y * 13 / 8, width * 6 / 4, height * 13 / 8};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (darkPixels(session, place, "diagkit_wait.png") > 20) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// A button's centre from its place in dialog units ("MS Sans Serif" 8: 6 x 13 per 4 x 8).
inline void clickUnits(const qem::testing::XSession& session, const DiagkitWindow& w, int x, int y, int width, int height) {
  session.Click(w.x + (x * 6 / 4) + (width * 6 / 8), w.y + (y * 13 / 8) + (height * 13 / 16), 1);
}

}  // namespace diagkit_test
