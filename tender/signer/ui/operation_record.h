// The operation record: one user command at a time, and the timer that waits while it runs.
#pragma once

// A record on the caller's stack, named after its command; every package operation receives it
// and passes it on. While one is recorded (MainWindow::setOperation), guarded slots return at
// once.
struct ALock {
  const char* name;
};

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
