// The recording window and the pump of the tray tests.
#include "desktop/tray_lib/tests/tray_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <map>

#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// Links each live window handle to its RecordingWindow, so the one static window procedure can
// find the object whose list a message belongs in. The constructor adds the entry and the
// destructor removes it.
std::map<HWND, RecordingWindow*>& Windows() {
  static std::map<HWND, RecordingWindow*> windows;
  return windows;
}

}  // namespace

RecordingWindow::RecordingWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &RecordingWindow::Proc;
  wc.lpszClassName = "TrayTestRecorder";
  RegisterClassA(&wc);
  m_hWnd = CreateWindowExA(0, "TrayTestRecorder", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  // Messages sent while CreateWindowExA still runs find no entry, so they are not recorded.
  Windows()[m_hWnd] = this;
}

RecordingWindow::~RecordingWindow() {
  // The entry goes first, so messages sent by DestroyWindow no longer reach the object being
  // destroyed.
  Windows().erase(m_hWnd);
  DestroyWindow(m_hWnd);
}

std::vector<RecordingWindow::Message> RecordingWindow::Taken(UINT message) const {
  std::vector<Message> result;
  for (const auto& m : m_messages)
    if (m.message == message) result.push_back(m);
  return result;
}

LRESULT CALLBACK RecordingWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto it = Windows().find(hwnd);
  if (it != Windows().end()) it->second->m_messages.push_back({message, wParam, lParam});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The condition is asked before the clock, so one that already holds gives true even with a
    // limit of 0.
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
