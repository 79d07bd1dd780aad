// What the drop target's tests share: waiting with the test's own events served, a window's
// place by its name, and files dragged from the drag source program onto a place (XDND, driven
// by xdotool).
#pragma once

#include <QApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/drag_source.h"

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
