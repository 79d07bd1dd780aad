// The kernel's job run beside the frame's event loop.
#include "viewer/doc/painting_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

void CqemRunWhilePainting(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  QEventLoop loop;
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
  if (failure) std::rethrow_exception(failure);
}
