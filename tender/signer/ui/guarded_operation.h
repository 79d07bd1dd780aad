// The guard of user commands: one at a time per window, and the window's timer waits while it runs.
#pragma once

#include "tender/signer/model/operation_record.h"

class MainWindow;

// Records the command for the scope in the window: nothing is recorded (and running() is false)
// when another command runs there; the destructor clears the record with the timer flag set on
// every way out. The record names the window (ALock::window). Without a window (a view used on
// its own) the command runs unrecorded.
class GuardedOperation {
 public:
  GuardedOperation(MainWindow* window, const char* name);
  ~GuardedOperation();
  GuardedOperation(const GuardedOperation&) = delete;
  GuardedOperation& operator=(const GuardedOperation&) = delete;

  bool running() const { return m_running; }
  ALock& lock() { return m_lock; }

 private:
  MainWindow* m_window;
  ALock m_lock;
  bool m_running = false;
};
