// The guard of user commands.
#include "tender/signer/ui/guarded_operation.h"

#include "tender/signer/ui/main_window.h"

GuardedOperation::GuardedOperation(const char* name) : m_lock{name} {
  if (MainWindow::isOperationRunning(name)) return;
  m_running = true;
  MainWindow::setOperation(&m_lock, true);
}

GuardedOperation::~GuardedOperation() {
  if (m_running) MainWindow::setOperation(nullptr, true);
}
