// CqemMutex on the platform's Win32 mutex; the stop and waiting marks are atomics because one
// thread writes what another reads.
#include "core/base/mutex.h"

#include "core/base/exception.h"
#include "platform/os/handles.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {
constexpr DWORD kLockSlice = 500;
constexpr DWORD kDestroyStep = 200;
}  // namespace

CqemMutex::CqemMutex(const char* name, BOOL initialOwner)
    : m_hMutex(CreateMutexA(nullptr, initialOwner, name)) {
  if (!m_hMutex) throw CqemException("Unable to create Mutex object");
}

CqemMutex::~CqemMutex() {
  m_bStop = true;
  while (m_nWaiting.load() > 0) Sleep(kDestroyStep);
  ReleaseMutex(m_hMutex);  // fails harmlessly when this thread does not hold it
  CloseHandle(m_hMutex);
}

DWORD CqemMutex::TryLock(DWORD milliseconds) noexcept {
  const DWORD wait = WaitForSingleObject(m_hMutex, milliseconds);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED ? 0 : QEM_MUTEX_FAILED;
}

DWORD CqemMutex::Lock() noexcept {
  ++m_nWaiting;
  DWORD rc = QEM_MUTEX_FAILED;
  while (!m_bStop.load() && (rc = TryLock(kLockSlice)) != 0) {}
  --m_nWaiting;
  return rc;
}

DWORD CqemMutex::Unlock() noexcept { return ReleaseMutex(m_hMutex) ? 0 : QEM_MUTEX_FAILED; }
