// The application object that also tells whether another copy of the program already runs.
#pragma once

#include <QApplication>

#include "platform/os/types.h"

// The program's application object (meta-object class "SingleApplication"). Creates the named
// mutex at construction and keeps it until destruction; a mutex whose holders all died (killed,
// crashed) is gone, so the next start owns the name again.
class SingleApplication : public QApplication {
  Q_OBJECT

 public:
  SingleApplication(int& argc, char** argv, const char* mutexName);
  ~SingleApplication() override;
  // True when another process created the mutex first (ERROR_ALREADY_EXISTS).
  bool isRunning() const;

 private:
  DWORD m_lastError = 0;
  HANDLE m_mutex = nullptr;
};

