// What the drop target's tests share: waiting with the test's own events served, a window's
// place by its name, and files dragged from the drag source program onto a place (XDND, driven
// by xdotool).
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/drag_source.h"
#include "testing/desktop/window_pixels.h"

namespace qem::drop_target::testing {

inline bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

inline Place WindowNamed(const std::string& name) {
  const auto found = qem::testing::RunCommand(
      {"xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry"});
  Place place;
  const auto at = found.output.find("Position: ");
  const auto size = found.output.find("Geometry: ");
  if (found.exitCode != 0 || at == std::string::npos || size == std::string::npos) return {};
  std::sscanf(found.output.c_str() + at + 10, "%d,%d", &place.x, &place.y);
  std::sscanf(found.output.c_str() + size + 10, "%dx%d", &place.width, &place.height);
  return place;
}

// A window's place by its id; empty when it has none.
inline Place PlaceOfWindow(unsigned long id) {
  const QRect area = qem::testing::WindowRectangle(id);
  return {area.x(), area.y(), area.width(), area.height()};
}

inline Place Overlap(const Place& a, const Place& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width),
            bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// The share of the pixels inside `area`, less those inside `covered`, that two screenshots show
// alike; -1 when no pixel is left to compare.
inline double AlikeShare(const std::string& before, const std::string& after, const Place& area,
                         const Place& covered) {
  const QImage first(QString::fromStdString(before)), second(QString::fromStdString(after));
  long alike = 0, compared = 0;
  for (int y = area.y; y < area.y + area.height && y < first.height() && y < second.height(); ++y)
    for (int x = area.x; x < area.x + area.width && x < first.width() && x < second.width(); ++x) {
      if (x >= covered.x && x < covered.x + covered.width && y >= covered.y &&
          y < covered.y + covered.height)
        continue;
      ++compared;
      alike += first.pixel(x, y) == second.pixel(x, y);
    }
  return compared == 0 ? -1.0 : static_cast<double>(alike) / static_cast<double>(compared);
}

// Drags the files from the drag source program onto the middle of the target's picture; the
// answer the drop gave the source ("copy", "move", "ignore").
inline std::string DragOnto(const Place& target, const QStringList& paths,
                            const qem::testing::DragOptions& options = {}) {
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(path.toStdString());
  const std::string answer =
      qem::testing::DragFilesOnto(QEM_DRAG_SOURCE, target.x + target.width / 2,
                                  target.y + target.height / 2 + 10, files, options);
  WaitFor([] { return false; }, 300);
  return answer;
}

}  // namespace qem::drop_target::testing
