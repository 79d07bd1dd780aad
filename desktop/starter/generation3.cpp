// Starting the other generation and probing the waiting programs' mutexes.
#include "desktop/starter/generation3.h"

#include "core/base/guard.h"
#include "core/base/process_finder.h"
#include "desktop/starter/starter_texts.h"
#include "platform/automation/ole_types.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/timer.h"

namespace qem::starter {

namespace {

constexpr DWORD kProbeMs = 250;
unsigned g_periodMs = 4000;

bool BootLoaderRuns(const Generation3& record) {
  DWORD pid = 0;
  return CqemProcessFinder().FindForAccount(kBootLoaderProgram, record.account.c_str(), pid) != 0;
}

// True when somebody holds the mutex (the wait timed out); an acquired mutex is released.
bool HeldByOther(HANDLE mutex) {
  const DWORD wait = WaitForSingleObject(mutex, kProbeMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    ReleaseMutex(mutex);
    return false;
  }
  return wait == WAIT_TIMEOUT;
}

void CALLBACK WaitTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  HANDLE wait = CreateMutexA(nullptr, FALSE, kWaitMutex);
  if (!wait) return;
  if (HeldByOther(wait)) {
    bool splash = false;
    if (HANDLE splashMutex = CreateMutexA(nullptr, FALSE, kSplashMutex)) {
      splash = HeldByOther(splashMutex);
      CloseHandle(splashMutex);
    }
    StopWaitTimer();
    StartV3(splash);
    StartWaitTimer(g_periodMs);
  }
  CloseHandle(wait);
}

}  // namespace

Generation3& TheGeneration3() {
  static Generation3 record;
  return record;
}

void StartV3(bool splash) {
  Generation3& record = TheGeneration3();
  try {
    if (record.modulePresent) {
      if (BootLoaderRuns(record) || !record.module.m_bLoaded) return;
      VARIANT empty{};
      LONG result = 0;
      record.module.DoJob(kStarterModuleJob, empty,
                          kJobIdGiven | (splash ? kJobSplash : 0), &result);
      return;
    }
    if (BootLoaderRuns(record)) return;
    std::vector<std::string> argv{record.folder + platform::ProgramFile(kBootLoaderProgram)};
    if (splash) argv.emplace_back("-splash");
    if (HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{}))
      CloseHandle(process);
  } catch (...) {
    qem::NoteCaught(__func__);
  }
}

void StartWaitTimer(unsigned periodMs) {
  g_periodMs = periodMs;
  TheGeneration3().waitTimer = SetTimer(nullptr, 0, periodMs, &WaitTimerProc);
}

void StopWaitTimer() {
  Generation3& record = TheGeneration3();
  if (record.waitTimer) KillTimer(nullptr, record.waitTimer);
  record.waitTimer = 0;
}

}  // namespace qem::starter
