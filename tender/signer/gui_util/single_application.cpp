// Single instance through a named mutex of the platform's session table.
#include "tender/signer/gui_util/single_application.h"

#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"

// Creates the named mutex once the application object exists and keeps the error code of that
// call, from which isRunning() answers later. The open handle holds the name until destruction.
SingleApplication::SingleApplication(int& argc, char** argv, const char* mutexName)
    : QApplication(argc, argv) {
  m_mutex = CreateMutexA(nullptr, FALSE, mutexName);
  // Read at once, since a later platform call may overwrite it; an already existing mutex still
  // yields a handle, so only this code tells the two cases apart.
  m_lastError = GetLastError();
}

SingleApplication::~SingleApplication() {
  if (m_mutex) CloseHandle(m_mutex);
  m_mutex = nullptr;
}

bool SingleApplication::isRunning() const { return m_lastError == ERROR_ALREADY_EXISTS; }
