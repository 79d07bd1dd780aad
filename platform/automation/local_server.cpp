// The local server's count of references held by other processes, and its idle handler.
#include "platform/automation/local_server.h"

#include <atomic>
#include <new>

#include "platform/automation/internal/class_publication.h"
#include "platform/automation/internal/server_lifetime.h"
#include "platform/os/fault.h"
#include "platform/os/win_errors.h"
#include "platform/ui/timer.h"

namespace platform::automation {
namespace {

// Keeps one process-wide reference count and, when a release brings it to 0, runs the idle handler
// after suspending the class registrations, unless the server is set to keep serving. References
// from other processes and the server program's own references share the count, so either kind
// holds the server. The grace timer takes the same path when it finds the count at 0. The shared
// state is atomic because releases can come from different threads.
constinit std::atomic<ULONG> g_references{0};
constinit std::atomic<LocalServerIdleHandler> g_idleHandler{nullptr};
constinit std::atomic<bool> g_keepServing{false};

// Counts down, never below 0; true when this call reached 0.
bool CountDown(ULONG* left) {
  ULONG count = g_references.load();
  // A failed exchange reloads count, so the zero test runs again on the fresh value. When two
  // threads release from 2, one takes 2 to 1 and returns false, the other takes 1 to 0 and returns
  // true, so one drop to 0 is reported once.
  do {
    if (count == 0) {
      *left = 0;
      return false;
    }
  } while (!g_references.compare_exchange_weak(count, count - 1));
  *left = count - 1;
  return count == 1;
}

void Suspend() noexcept {
  if (g_keepServing.load()) return;
  try {
    SuspendLocalClasses();
  } catch (...) {
    platform::NoteCaught(__func__);
    // out of memory: the sockets go when the process ends
  }
}

void RunIdleHandler() noexcept {
  if (const LocalServerIdleHandler handler = g_idleHandler.load()) {
    Suspend();
    handler();
  }
}

void StartGraceEnded(HWND, UINT, UINT_PTR timer, DWORD) {
  // A SetTimer timer repeats until it is killed; killing it first makes this a single check.
  KillTimer(nullptr, timer);
  if (g_references.load() == 0) RunIdleHandler();
}

}  // namespace

void ServerReferenceAdded() noexcept { g_references.fetch_add(1); }

void ServerReferenceReleased() noexcept {
  ULONG left = 0;
  if (CountDown(&left)) RunIdleHandler();
}

}  // namespace platform::automation

namespace platform {

ULONG LocalServerLockCount() noexcept { return automation::g_references.load(); }

void SetLocalServerIdleHandler(LocalServerIdleHandler handler) noexcept {
  automation::g_idleHandler = handler;
}

HRESULT AnnounceLocalServerStarting(REFCLSID clsid) noexcept {
  try {
    return automation::AnnounceLocalClassStarting(clsid);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void StartLocalServerGrace(UINT graceMs) noexcept {
  static_cast<void>(SetTimer(nullptr, 0, graceMs, &automation::StartGraceEnded));
}

void SetLocalServerServesWhenIdle(bool keepServing) noexcept {
  automation::g_keepServing = keepServing;
}

}  // namespace platform

ULONG CoAddRefServerProcess() noexcept {
  return platform::automation::g_references.fetch_add(1) + 1;
}

ULONG CoReleaseServerProcess() noexcept {
  ULONG left = 0;
  if (platform::automation::CountDown(&left)) {
    // Suspends here as well, because RunIdleHandler does so only when a handler is set.
    platform::automation::Suspend();
    platform::automation::RunIdleHandler();
  }
  return left;
}
