// Events, mutexes and semaphores: in-process ones on one process-wide lock and condition variable,
// named ones in the session table, and the waits on any mix of them.
#include "platform/os/sync.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/guard.h"
#include "platform/os/internal/named_sync.h"
#include "platform/os/internal/owned_mutexes.h"
#include "platform/os/internal/session_table.h"
#include "platform/os/internal/sync_objects.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"

namespace platform {
namespace {

// Implements waits and state changes for synchronisation objects reached through handles. Handles
// are resolved to shared objects, and WaitForObjects tests and takes them under one process-wide
// lock, then sleeps until a change wakes it to test again. In-process objects change their state
// under that lock and then call WakeWaiters. A set with a named object goes through
// WaitWithSession, which also holds the session's lock and sleeps on its generation word. Critical
// sections stay outside all this and are plain recursive pthread mutexes in the caller's storage.
struct WaitHub {
  std::mutex mutex;
  std::condition_variable changed;
  // Waits of this process that sleep on the session's generation word: while there are any,
  // changes of in-process objects bump that word too.
  std::atomic<int> sessionWaiters{0};
};

// A named mutex's owner can die without a word to anyone; a wait that holds one among other
// objects re-tests this often (a wait on the mutex alone blocks in it and is woken at once).
constexpr DWORD kDeadOwnerPollMs = 50;

WaitHub& Hub() {
  static WaitHub* hub = new WaitHub;  // never destroyed: threads may still wait during exit
  return *hub;
}

// A manual-reset event stays signalled until it is reset; an auto-reset one is used up by the wait
// that takes it.
class EventObject final : public internal::EventBase {
 public:
  EventObject(bool manualReset, bool signalled)
      : m_bManualReset(manualReset), m_bSignalled(signalled) {}
  bool IsSignalledFor(DWORD) const override { return m_bSignalled; }
  // Runs under the same lock as the test before it. All sleepers wake on a change, but the first
  // to get here clears an auto-reset event and the others find it unsignalled. The result says
  // whether the object was abandoned, which an event cannot be.
  bool Acquire(DWORD) override {
    if (!m_bManualReset) m_bSignalled = false;
    return false;
  }
  void Set(bool signalled) override {
    ChangeState([&] { m_bSignalled = signalled; });
  }

 private:
  const bool m_bManualReset;
  bool m_bSignalled;
};

class MutexObject;

// The mutexes a thread owns, so that its end can abandon them. Touched only by its own thread.
struct OwnedList {
  // Weak references, so that owning a mutex does not keep it alive once the other references to it
  // are gone.
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~OwnedList() { AbandonAll(); }
  void AbandonAll() noexcept;
};

// Being thread-local, the list is destroyed when its thread ends, and its destructor abandons what
// the thread still owns.
OwnedList& Owned() {
  static thread_local OwnedList list;
  return list;
}

// A recursive mutex owned by a thread id. An owner of 0 means free, and m_count is the depth of
// the owner's nested acquisitions. It must be held by a shared_ptr, because Acquire registers a
// weak reference to itself.
class MutexObject final : public internal::MutexBase,
                          public std::enable_shared_from_this<MutexObject> {
 public:
  bool IsSignalledFor(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }

  // Needs the wait lock held and the mutex free or owned by threadId, as IsSignalledFor has
  // tested. It must run on the thread that threadId names, since it adds to that thread's own
  // list. Only the first acquisition adds an entry; nested ones just count.
  bool Acquire(DWORD threadId) override {
    if (m_owner == threadId) {
      ++m_count;
      return false;
    }
    m_owner = threadId;
    m_count = 1;
    Owned().mutexes.push_back(weak_from_this());
    // Abandonment is reported once, to the first new owner, and then forgotten.
    const bool abandoned = m_bAbandoned;
    m_bAbandoned = false;
    return abandoned;
  }

  // Takes a new mutex for its creator. Acquire does not lock by itself, so the lock is taken here.
  void TakeFor(DWORD threadId) {
    std::lock_guard lock(WaitLock());
    Acquire(threadId);
  }

  // Undoes one acquisition: after three by the same thread, the first two releases only lower the
  // count to 2 and 1, and the third frees the mutex and wakes the waiters. A thread that is not
  // the owner gets false and changes nothing.
  bool Release(DWORD threadId) override {
    {
      std::lock_guard lock(WaitLock());
      if (m_owner != threadId || m_count == 0) return false;
      if (--m_count > 0) return true;
      m_owner = 0;
      auto& list = Owned().mutexes;
      // Also drops entries whose mutex no longer exists, so the list does not grow with dead
      // references.
      std::erase_if(list, [this](const std::weak_ptr<MutexObject>& w) {
        const auto held = w.lock();
        return !held || held.get() == this;
      });
    }
    // Called once the lock is released, so that woken threads do not run straight into it.
    WakeWaiters();
    return true;
  }

  // With the wait lock held.
  void AbandonBy(DWORD threadId) {
    if (m_owner != threadId) return;
    m_owner = 0;
    // The whole depth goes at once: a mutex held three times is free after a single abandonment.
    m_count = 0;
    m_bAbandoned = true;
  }

  // OwnedList is not a waitable object itself, so it reaches the shared lock and the wake-up
  // through these two.
  static std::mutex& Lock() { return WaitLock(); }
  static void Wake() { WakeWaiters(); }

 private:
  DWORD m_owner = 0;
  DWORD m_count = 0;
  bool m_bAbandoned = false;
};

// Frees every mutex on the list in one locked step and then wakes the waiters once. The list is
// emptied first, so a second run, such as the destructor after AbandonOwnedMutexes, finds nothing
// to do.
void OwnedList::AbandonAll() noexcept {
  std::vector<std::shared_ptr<MutexObject>> held;  // released after the lock
  for (const auto& w : mutexes) {
    if (auto m = w.lock()) held.push_back(std::move(m));
  }
  mutexes.clear();
  if (held.empty()) return;
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard lock(MutexObject::Lock());
    for (const auto& m : held) m->AbandonBy(self);
  }
  MutexObject::Wake();
}

class SemaphoreObject final : public internal::SemaphoreBase {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) {}
  bool IsSignalledFor(DWORD) const override { return m_count > 0; }
  // Relies on the test for a count above 0 having been made under the same lock; without it the
  // count could go below zero.
  bool Acquire(DWORD) override {
    --m_count;
    return false;
  }
  bool Release(LONG count, LONG* previous) override {
    {
      std::lock_guard lock(WaitLock());
      // Written as a subtraction because m_count + count could overflow. With a maximum of 5 and a
      // count of 3, releasing 3 fails since 3 > 2; neither the count nor *previous is then
      // touched.
      if (count > m_maximum - m_count) return false;
      if (previous) *previous = m_count;
      m_count += count;
    }
    WakeWaiters();
    return true;
  }

 private:
  LONG m_count;
  const LONG m_maximum;
};

std::string NameKey(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.starts_with(kLocal)) name.remove_prefix(kLocal.size());
  return std::string(name);
}

// A named object lives in the session's table or nowhere: one private to this process would let
// a second instance past every single-instance guard. The table is missing only when its file
// was refused (which ends a program) or cannot be mapped.
HANDLE NoSession() {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

HANDLE Inserted(std::shared_ptr<WaitableObject> object, DWORD lastError) {
  const DWORD token = HandleInsert(std::move(object));
  // Set after the insertion, so that nothing done there can overwrite it. A valid handle can come
  // with a non-zero code, which callers of Create* may read after success.
  SetLastError(lastError);
  return TokenToHandle(token);
}

// Create* for every kind: a new object, or a new handle to the named one that exists.
template <class Make>
HANDLE CreateNamed(LPCSTR name, const internal::NamedRequest& request, Make make) {
  // A null or empty name gives an object private to the process. Only this path calls make; a
  // named object is built from request.
  if (!name || !*name) return Inserted(make(), ERROR_SUCCESS);
  const std::string key = NameKey(name);
  if (auto named = internal::CreateSessionObject(key, request)) {
    // A result without an object is a refusal with its own error code, as distinct from having no
    // session table at all.
    if (!named->object) {
      SetLastError(named->error);
      return nullptr;
    }
    return Inserted(std::move(named->object), named->error);
  }
  return NoSession();
}

HANDLE OpenNamed(LPCSTR name, internal::SessionKind kind) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (auto named = internal::OpenSessionObject(NameKey(name), kind)) {
    if (!named->object) {
      SetLastError(named->error);
      return nullptr;
    }
    return Inserted(std::move(named->object), named->error);
  }
  return NoSession();
}

// sessions[i] is objects[i] as a session object, or null; empty when the set holds none.
std::optional<DWORD> TryTake(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                             const std::vector<internal::SessionWaitable*>& sessions, bool waitAll,
                             DWORD threadId) {
  // For a wait on any object the lowest signalled index wins and only that object is taken. If 1
  // and 3 are signalled, the result is WAIT_OBJECT_0 + 1 and object 3 keeps its state.
  if (!waitAll) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i]->IsSignalledFor(threadId)) continue;
      const bool abandoned = objects[i]->Acquire(threadId);
      return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
    }
    return std::nullopt;
  }
  // For a wait on all objects the first pass only tests, so that a set that is not complete leaves
  // nothing acquired. Session objects that tested ready before the failing one are told through
  // Forgo that they will not be taken.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignalledFor(threadId)) continue;
    for (std::size_t j = 0; j < i && !sessions.empty(); ++j) {
      if (sessions[j]) sessions[j]->Forgo(threadId);
    }
    return std::nullopt;
  }
  DWORD result = WAIT_OBJECT_0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Acquire stands first in the condition so that it runs for each object, whatever the result
    // is by then. The first abandoned index is kept: with 2 and 3 abandoned the result is
    // WAIT_ABANDONED_0 + 2.
    if (objects[i]->Acquire(threadId) && result == WAIT_OBJECT_0) {
      result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    }
  }
  return result;
}

// The pthread mutex is created in the opaque bytes by InitializeCriticalSection, so the section
// must have been initialised before this pointer is used.
pthread_mutex_t* CriticalMutex(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque) &&
              alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

// A wait whose set holds a named object: the objects are tested with the process lock and the
// session's lock held, and the wait sleeps on the session's generation word, which changes of
// named objects (any process) and of this process's objects (while such waits exist) bump.
DWORD WaitWithSession(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                      const std::vector<internal::SessionWaitable*>& sessions, bool waitAll,
                      DWORD milliseconds, DWORD self) {
  // sessions is not empty here, so with a single object its entry is set. WaitAlone may decline by
  // returning nothing, and the general loop below then does the wait.
  if (objects.size() == 1) {
    if (const auto alone = sessions[0]->WaitAlone(milliseconds)) return *alone;
  }
  const bool poll =
      std::any_of(sessions.begin(), sessions.end(),
                  [](const internal::SessionWaitable* s) { return s && s->NeedsPolling(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  WaitHub& hub = Hub();
  std::unique_lock lock(hub.mutex);
  for (;;) {
    std::uint32_t seen = 0;
    std::optional<DWORD> taken;
    {
      internal::SessionGuard guard;
      // Read before the objects are tested: a bump that comes after the test makes the word differ
      // from seen, so the sleep does not miss it.
      seen = internal::SessionGeneration();
      taken = TryTake(objects, sessions, waitAll, self);
    }
    if (taken) return *taken;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // Without polling, one sleep is capped at an hour. Reaching the cap does not end the wait; the
    // loop just tests again.
    DWORD sleep = poll ? kDeadOwnerPollMs : 3600000u;
    if (milliseconds != INFINITE) {
      // Rounded up so that a remaining 0.4 ms sleeps 1 ms; rounding down to 0 would report the
      // time-out too early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WAIT_TIMEOUT;
      sleep = std::min<DWORD>(sleep, static_cast<DWORD>(left.count()));
    }
    // Counted while the process lock is still held. A thread that changes an in-process object
    // after the unlock therefore sees the waiter and bumps the generation word, which ends the
    // sleep.
    hub.sessionWaiters.fetch_add(1);
    lock.unlock();
    internal::SessionSleep(seen, sleep);
    lock.lock();
    hub.sessionWaiters.fetch_sub(1);
  }
}

}  // namespace

// One lock for all in-process objects is what lets a wait test and take several of them in a
// single step.
std::mutex& WaitableObject::WaitLock() noexcept { return Hub().mutex; }

void WaitableObject::WakeWaiters() noexcept {
  WaitHub& hub = Hub();
  // Wakes all sleepers, because they share one condition variable while waiting for different
  // objects; waking just one could pick a thread that this change does not help.
  hub.changed.notify_all();
  if (hub.sessionWaiters.load() > 0) internal::SessionBump();
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                     DWORD milliseconds) noexcept {
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Taking one object twice in a single step would, e.g., count a semaphore down below zero.
    if (waitAll && std::find(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(i),
                             objects[i]) != objects.begin() + static_cast<std::ptrdiff_t>(i)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  const DWORD self = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  WaitHub& hub = Hub();
  try {
    std::vector<internal::SessionWaitable*> sessions;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (auto* session = dynamic_cast<internal::SessionWaitable*>(objects[i].get())) {
        // Stays empty for a purely in-process set, which selects the cheaper wait below. Once
        // sized it runs parallel to objects, with null for the in-process ones.
        sessions.resize(objects.size());
        sessions[i] = session;
      }
    }
    if (!sessions.empty()) return WaitWithSession(objects, sessions, waitAll, milliseconds, self);
    std::unique_lock lock(hub.mutex);
    for (;;) {
      // Tested before the first sleep, so an object that is already signalled is taken even with a
      // time-out of 0, and again after each wake-up, which may be spurious or meant for another
      // wait.
      if (const auto taken = TryTake(objects, sessions, waitAll, self)) return *taken;
      if (milliseconds == 0) return WAIT_TIMEOUT;
      // INFINITE needs its own branch: as a number of milliseconds it would be a deadline about
      // 49.7 days away.
      if (milliseconds == INFINITE) {
        hub.changed.wait(lock);
      } else if (hub.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
        // A change can arrive just as the deadline passes, so the set gets one last test under the
        // lock before the time-out is reported.
        if (const auto taken = TryTake(objects, sessions, waitAll, self)) return *taken;
        return WAIT_TIMEOUT;
      }
    }
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return WAIT_FAILED;
  }
}

namespace internal {

// Covers both kinds for the calling thread: in-process mutexes from its own list and named ones in
// the session.
void AbandonOwnedMutexes() noexcept {
  Owned().AbandonAll();
  AbandonSessionMutexes();
}

}  // namespace internal
}  // namespace platform

using platform::Guarded;

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) noexcept {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) noexcept {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return Guarded<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    // Holding shared pointers keeps the objects alive for the whole wait, even if another thread
    // closes a handle meanwhile. One bad handle fails the call before anything is taken.
    std::vector<std::shared_ptr<platform::WaitableObject>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
      auto object = platform::HandleGet<platform::WaitableObject>(lpHandles[i]);
      if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      objects.push_back(std::move(object));
    }
    return platform::WaitForObjects(objects, bWaitAll != FALSE, dwMilliseconds);
  });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    platform::internal::NamedRequest request;
    request.kind = platform::internal::SessionKind::Event;
    request.manualReset = bManualReset != FALSE;
    request.initialState = bInitialState != FALSE;
    return platform::CreateNamed(lpName, request, [&] {
      return std::make_shared<platform::EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    });
  });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    return platform::OpenNamed(lpName,
                                                      platform::internal::SessionKind::Event);
  });
}

static BOOL SetEventState(HANDLE hEvent, bool signalled) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto event = platform::HandleGet<platform::internal::EventBase>(hEvent);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    event->Set(signalled);
    return TRUE;
  });
}

BOOL SetEvent(HANDLE hEvent) noexcept { return SetEventState(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) noexcept { return SetEventState(hEvent, false); }

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    platform::internal::NamedRequest request;
    request.kind = platform::internal::SessionKind::Mutex;
    request.initialOwner = bInitialOwner != FALSE;
    return platform::CreateNamed(lpName, request, [&] {
      auto mutex = std::make_shared<platform::MutexObject>();
      // Taken before the handle exists, so no other thread can get hold of the mutex first.
      if (bInitialOwner) mutex->TakeFor(GetCurrentThreadId());
      return mutex;
    });
  });
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    return platform::OpenNamed(lpName,
                                                      platform::internal::SessionKind::Mutex);
  });
}

BOOL ReleaseMutex(HANDLE hMutex) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Looked up by the base class, so that in-process and named mutexes are released through the
    // same call.
    const auto mutex = platform::HandleGet<platform::internal::MutexBase>(hMutex);
    if (!mutex) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!mutex->Release(GetCurrentThreadId())) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    return TRUE;
  });
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName) noexcept {
  // Checked ahead of the name, so bad counts are refused even if a semaphore of that name already
  // exists.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded<HANDLE>(nullptr, [&] {
    platform::internal::NamedRequest request;
    request.kind = platform::internal::SessionKind::Semaphore;
    request.initialCount = lInitialCount;
    request.maximumCount = lMaximumCount;
    return platform::CreateNamed(lpName, request, [&] {
      return std::make_shared<platform::SemaphoreObject>(lInitialCount, lMaximumCount);
    });
  });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    return platform::OpenNamed(
        lpName, platform::internal::SessionKind::Semaphore);
  });
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto semaphore = platform::HandleGet<platform::internal::SemaphoreBase>(hSemaphore);
    if (!semaphore) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (lReleaseCount <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!semaphore->Release(lReleaseCount, lpPreviousCount)) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    return TRUE;
  });
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  if (!lpCriticalSection) return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // Starts the lifetime of the pthread mutex inside the caller's storage; no memory is allocated.
  // The recursive type lets the owning thread enter again, with one leave needed for each enter.
  auto* mutex = new (lpCriticalSection->opaque) pthread_mutex_t;
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  if (lpCriticalSection) pthread_mutex_lock(platform::CriticalMutex(lpCriticalSection));
}

// FALSE for a null section or one held by another thread. The owner gets TRUE again and has to
// leave once more.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  return lpCriticalSection &&
         pthread_mutex_trylock(platform::CriticalMutex(lpCriticalSection)) == 0;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  // A recursive pthread mutex refuses (EPERM) an unlock by a thread that does not own it.
  if (lpCriticalSection) pthread_mutex_unlock(platform::CriticalMutex(lpCriticalSection));
}

// The storage stays the caller's; the section must be initialised again before it is used again.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  if (lpCriticalSection) pthread_mutex_destroy(platform::CriticalMutex(lpCriticalSection));
}
