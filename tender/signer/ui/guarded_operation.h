// The guard of user commands: one at a time, and the timer waits while it runs.
#pragma once

#include "tender/signer/model/operation_record.h"

// Records the command for the scope: nothing is recorded (and running() is false) when another
// command runs; the destructor clears the record with the timer flag set on every way out.
class GuardedOperation {
 public:
  explicit GuardedOperation(const char* name);
  ~GuardedOperation();
  GuardedOperation(const GuardedOperation&) = delete;
  GuardedOperation& operator=(const GuardedOperation&) = delete;

  bool running() const { return m_running; }
  ALock& lock() { return m_lock; }

 private:
  ALock m_lock;
  bool m_running = false;
};
