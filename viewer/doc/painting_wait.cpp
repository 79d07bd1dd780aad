// The kernel's job run beside the frame's event loop.
#include "viewer/doc/painting_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

namespace {

// A window system's close request waits like the user's input: the frame stays while the job
// that names it as the kernel's parent window runs.
class CqemCloseHold final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && event->spontaneous()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void CqemRunWhilePainting(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  QEventLoop loop;
  CqemCloseHold hold;
  app->installEventFilter(&hold);
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted to the loop: it ends the loop even when work ended before the loop began.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  static_cast<void>(loop.exec(QEventLoop::ExcludeUserInputEvents));
  worker.join();
  app->removeEventFilter(&hold);
  if (failure) std::rethrow_exception(failure);
}
