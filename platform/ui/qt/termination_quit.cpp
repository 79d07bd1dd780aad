// SIGTERM and SIGINT through a pipe into the Qt event loop, which quits.
#include "platform/ui/qt/termination_quit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace platform::ui {

namespace {

constexpr int kRepeatMs = 100;
constexpr int kRepeats = 50;

int g_quitPipe[2] = {-1, -1};
int g_quitRepeats = 0;
volatile sig_atomic_t g_quitAsked = 0;

void OnTermination(int signalNumber) {
  if (g_quitAsked) {
    // Asked twice: the program is stuck on its way out, so it ends as it would have.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  g_quitAsked = 1;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_quitPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool QuitOnTermination() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return false;
  if (g_quitPipe[0] >= 0) return true;
  if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, application);
  // quit closes the windows first, but does nothing before exec runs (a start-up message box
  // has a loop of its own) and is refused by a window that keeps itself open; exec also clears
  // an earlier exit. So exit ends every running loop, repeated for a while.
  auto* repeat = new QTimer(application);
  repeat->setInterval(kRepeatMs);
  QObject::connect(repeat, &QTimer::timeout, application, [repeat] {
    QCoreApplication::exit(0);
    if (++g_quitRepeats >= kRepeats) repeat->stop();
  });
  QObject::connect(notifier, &QSocketNotifier::activated, application, [repeat] {
    char byte = 0;
    while (read(g_quitPipe[0], &byte, 1) > 0) {
    }
    QCoreApplication::quit();
    repeat->start();
  });
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return true;
}

}  // namespace platform::ui
