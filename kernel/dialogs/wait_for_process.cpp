// Waiting for a process while the GUI thread's loop runs.
#include "kernel/dialogs/wait_for_process.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/os/sync.h"

namespace {

// How often the handle is looked at; a viewer the user reads for minutes costs nothing.
constexpr int kLookMs = 20;

}  // namespace

void CqemWaitForProcess(HANDLE process, QWidget* window) {
  if (!process) return;
  QPointer<QWidget> held(window);
  const bool wasEnabled = held && held->isEnabled();
  if (held) held->setEnabled(false);
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) loop.quit();
  });
  look.start(kLookMs);
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) loop.exec();
  if (held && wasEnabled) held->setEnabled(true);
}
