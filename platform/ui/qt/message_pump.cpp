// The GUI thread's platform queue pumped by a QSocketNotifier on its queue descriptor.
#include "platform/ui/qt/message_pump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <optional>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt/internal/dialog_answerer.h"
#include "platform/ui/qt/internal/gui_thread.h"
#include "platform/ui/qt/qt_translations.h"
#include "platform/ui/wait_set.h"

namespace platform::ui {
namespace {

// Messages dispatched per wake-up: a window that keeps posting to itself must not starve Qt's
// own events. The descriptor stays readable, so Qt wakes us again at once.
constexpr int kBatch = 64;

constinit std::atomic<QtPumpFilter> g_filter{nullptr};

// Dispatching may run a modal loop (a window procedure showing a dialog) that calls this
// again; nothing here lives across DispatchMessageA.
void DrainQueue() {
  MSG message{};
  for (int n = 0; n < kBatch; ++n) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (const QtPumpFilter filter = g_filter.load(); filter && !filter(message)) {
      QCoreApplication::exit(0);
      return;
    }
    if (message.message == WM_QUIT) {
      QCoreApplication::exit(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// While the thread waits for another process: what the window system reports (exposed areas,
// a window manager's moves) and posted repaints, so the windows do not keep what covered them;
// no user input, timers or descriptors, which would run the program's code in the wait.
void RepaintWhileWaiting() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;  // the application has gone
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

QPointer<QApplication>& PumpedApplication() {
  static QPointer<QApplication> app;
  return app;
}

}  // namespace

void SetQtPumpFilter(QtPumpFilter filter) noexcept { g_filter = filter; }

bool InstallQtMessagePump() noexcept {
  return Guarded<bool>(false, [] {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return false;
    }
    if (QThread::currentThread() != app->thread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    QPointer<QApplication>& pumped = PumpedApplication();
    if (pumped == app) return true;
    const int fd = platform::QueueEventFd();
    if (fd < 0) return false;
    if (!BecomeGuiThread()) return false;
    // Owned by the application, so a later QApplication gets a notifier of its own.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { DrainQueue(); });
    // Qt's loop watches the queue, not the connections this thread read during a call: while
    // it blocks nothing stays lent, so a message that arrives then is read at once by the
    // socket thread instead of at its next tick.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
      static std::optional<UnwatchedWait> blocked;  // the GUI thread's only
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier, [] {
        if (!blocked) blocked.emplace();
      });
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, notifier,
                       [] { blocked.reset(); });
    }
    platform::SetWaitingRepaint(&RepaintWhileWaiting);
    InstallDialogAnswerer(*app);
    // Qt's own dialogs speak the user's language from the start; a program that chooses its
    // language itself loads that one over it (LoadQtTranslations).
    static_cast<void>(LoadQtTranslations(QLocale::system().name().toStdString()));
    pumped = app;
    return true;
  });
}

}  // namespace platform::ui
