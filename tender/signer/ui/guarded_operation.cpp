// The guard of user commands.
#include "tender/signer/ui/guarded_operation.h"

#include "tender/signer/ui/main_window.h"

GuardedOperation::GuardedOperation(MainWindow* window, const char* name)
    : m_window(window), m_lock{name, window} {
  // Returning here leaves m_running false, so the destructor does not clear the record of the
  // command that is already running.
  if (m_window && m_window->isOperationRunning(name)) return;
  m_running = true;
  if (m_window) m_window->setOperation(&m_lock, true);
}

GuardedOperation::~GuardedOperation() {
  if (m_running && m_window) m_window->setOperation(nullptr, true);
}
