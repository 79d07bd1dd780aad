// What the drop target's tests share: waiting with the test's own events served, a window's
// place by its name, and a file dragged from a source window of the test onto a place (XDND,
// driven by xdotool).
#pragma once

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "testing/command.h"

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

// A small window of the test that starts a drag of its files when the mouse is pressed in it.
class DragSource final : public QWidget {
 public:
  DragSource() {
    setWindowTitle("DragSource");
    setGeometry(700, 20, 80, 80);
    setAutoFillBackground(true);
  }
  QList<QUrl> urls;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }
};

// Drags the files from a source window onto the middle of the target's picture.
inline void DragOnto(const Place& target, const QStringList& paths) {
  DragSource source;
  for (const QString& path : paths) source.urls << QUrl::fromLocalFile(path);
  source.show();
  WaitFor([&] { return WindowNamed("DragSource").width > 0; }, 5000);
  const int x = target.x + target.width / 2;
  const int y = target.y + target.height / 2 + 10;
  std::thread mouse([x, y] {
    qem::testing::RunCommand({"xdotool", "mousemove", "740", "60", "mousedown", "1", "sleep",
                              "0.3", "mousemove", std::to_string(x - 20), std::to_string(y),
                              "sleep", "0.3", "mousemove", std::to_string(x), std::to_string(y),
                              "sleep", "0.3", "mouseup", "1"});
  });
  WaitFor([] { return false; }, 1500);
  mouse.join();
  WaitFor([] { return false; }, 300);
}

}  // namespace qem::drop_target::testing
