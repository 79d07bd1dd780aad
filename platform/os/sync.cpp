// In-process events, mutexes and semaphores on one process-wide lock and condition variable.
#include "platform/os/sync.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/internal/owned_mutexes.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"

namespace platform {
namespace {

struct WaitHub {
  std::mutex mutex;
  std::condition_variable changed;
};

WaitHub& Hub() {
  static WaitHub* hub = new WaitHub;  // never destroyed: threads may still wait during exit
  return *hub;
}

class EventObject final : public WaitableObject {
 public:
  EventObject(bool manualReset, bool signalled) : m_bManualReset(manualReset), m_bSignalled(signalled) {}
  bool IsSignalledFor(DWORD) const override { return m_bSignalled; }
  bool Acquire(DWORD) override {
    if (!m_bManualReset) m_bSignalled = false;
    return false;
  }
  void Set(bool signalled) {
    ChangeState([&] { m_bSignalled = signalled; });
  }

 private:
  const bool m_bManualReset;
  bool m_bSignalled;
};

class MutexObject;

// The mutexes a thread owns, so that its end can abandon them. Touched only by its own thread.
struct OwnedList {
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~OwnedList() { AbandonAll(); }
  void AbandonAll() noexcept;
};

OwnedList& Owned() {
  static thread_local OwnedList list;
  return list;
}

class MutexObject final : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
 public:
  bool IsSignalledFor(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }

  bool Acquire(DWORD threadId) override {
    if (m_owner == threadId) {
      ++m_count;
      return false;
    }
    m_owner = threadId;
    m_count = 1;
    Owned().mutexes.push_back(weak_from_this());
    const bool abandoned = m_bAbandoned;
    m_bAbandoned = false;
    return abandoned;
  }

  void TakeFor(DWORD threadId) {
    std::lock_guard lock(WaitLock());
    Acquire(threadId);
  }

  bool Release(DWORD threadId) {
    {
      std::lock_guard lock(WaitLock());
      if (m_owner != threadId || m_count == 0) return false;
      if (--m_count > 0) return true;
      m_owner = 0;
      auto& list = Owned().mutexes;
      std::erase_if(list, [this](const std::weak_ptr<MutexObject>& w) {
        const auto held = w.lock();
        return !held || held.get() == this;
      });
    }
    WakeWaiters();
    return true;
  }

  // With the wait lock held.
  void AbandonBy(DWORD threadId) {
    if (m_owner != threadId) return;
    m_owner = 0;
    m_count = 0;
    m_bAbandoned = true;
  }

  static std::mutex& Lock() { return WaitLock(); }
  static void Wake() { WakeWaiters(); }

 private:
  DWORD m_owner = 0;
  DWORD m_count = 0;
  bool m_bAbandoned = false;
};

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

class SemaphoreObject final : public WaitableObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) {}
  bool IsSignalledFor(DWORD) const override { return m_count > 0; }
  bool Acquire(DWORD) override {
    --m_count;
    return false;
  }
  bool Release(LONG count, LONG* previous) {
    {
      std::lock_guard lock(WaitLock());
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

// The process's table of named objects; the objects live while their handles do.
struct NameTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<WaitableObject>, std::less<>> objects;
};

NameTable& Names() {
  static NameTable* table = new NameTable;  // never destroyed, like the handle table
  return *table;
}

std::string NameKey(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.starts_with(kLocal)) name.remove_prefix(kLocal.size());
  return std::string(name);
}

void SweepNames(NameTable& table) {
  std::erase_if(table.objects, [](const auto& entry) { return entry.second.expired(); });
}

HANDLE Inserted(std::shared_ptr<WaitableObject> object, DWORD lastError) {
  const DWORD token = HandleInsert(std::move(object));
  SetLastError(lastError);
  return TokenToHandle(token);
}

// Create* for every kind: a new object, or a new handle to the named one that exists.
template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Make make) {
  if (!name || !*name) return Inserted(make(), ERROR_SUCCESS);
  std::shared_ptr<WaitableObject> existing;  // released after the table's lock
  NameTable& table = Names();
  std::lock_guard lock(table.mutex);
  SweepNames(table);
  const std::string key = NameKey(name);
  if (auto it = table.objects.find(key); it != table.objects.end() && (existing = it->second.lock())) {
    if (!std::dynamic_pointer_cast<T>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return Inserted(existing, ERROR_ALREADY_EXISTS);
  }
  std::shared_ptr<WaitableObject> created = make();
  table.objects[key] = created;
  return Inserted(std::move(created), ERROR_SUCCESS);
}

template <class T>
HANDLE OpenNamed(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<WaitableObject> existing;
  NameTable& table = Names();
  std::lock_guard lock(table.mutex);
  SweepNames(table);
  const auto it = table.objects.find(NameKey(name));
  if (it == table.objects.end() || !(existing = it->second.lock())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!std::dynamic_pointer_cast<T>(existing)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return Inserted(existing, ERROR_SUCCESS);
}

std::optional<DWORD> TryTake(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                             DWORD threadId) {
  if (!waitAll) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i]->IsSignalledFor(threadId)) continue;
      const bool abandoned = objects[i]->Acquire(threadId);
      return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
    }
    return std::nullopt;
  }
  for (const auto& object : objects) {
    if (!object->IsSignalledFor(threadId)) return std::nullopt;
  }
  DWORD result = WAIT_OBJECT_0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->Acquire(threadId) && result == WAIT_OBJECT_0) {
      result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    }
  }
  return result;
}

template <class T, class F>
T Guarded(T failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INVALID_FUNCTION);
  }
  return failure;
}

pthread_mutex_t* CriticalMutex(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque) &&
              alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

}  // namespace

std::mutex& WaitableObject::WaitLock() noexcept { return Hub().mutex; }

void WaitableObject::WakeWaiters() noexcept { Hub().changed.notify_all(); }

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
    if (waitAll && std::find(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(i), objects[i]) !=
                       objects.begin() + static_cast<std::ptrdiff_t>(i)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  const DWORD self = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  WaitHub& hub = Hub();
  try {
    std::unique_lock lock(hub.mutex);
    for (;;) {
      if (const auto taken = TryTake(objects, waitAll, self)) return *taken;
      if (milliseconds == 0) return WAIT_TIMEOUT;
      if (milliseconds == INFINITE) {
        hub.changed.wait(lock);
      } else if (hub.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (const auto taken = TryTake(objects, waitAll, self)) return *taken;
        return WAIT_TIMEOUT;
      }
    }
  } catch (...) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return WAIT_FAILED;
  }
}

namespace internal {

void AbandonOwnedMutexes() noexcept { Owned().AbandonAll(); }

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

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] {
    return platform::CreateNamed<platform::EventObject>(lpName, [&] {
      return std::make_shared<platform::EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    });
  });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] { return platform::OpenNamed<platform::EventObject>(lpName); });
}

static BOOL SetEventState(HANDLE hEvent, bool signalled) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto event = platform::HandleGet<platform::EventObject>(hEvent);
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
    return platform::CreateNamed<platform::MutexObject>(lpName, [&] {
      auto mutex = std::make_shared<platform::MutexObject>();
      if (bInitialOwner) mutex->TakeFor(GetCurrentThreadId());
      return mutex;
    });
  });
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] { return platform::OpenNamed<platform::MutexObject>(lpName); });
}

BOOL ReleaseMutex(HANDLE hMutex) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto mutex = platform::HandleGet<platform::MutexObject>(hMutex);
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
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded<HANDLE>(nullptr, [&] {
    return platform::CreateNamed<platform::SemaphoreObject>(
        lpName, [&] { return std::make_shared<platform::SemaphoreObject>(lInitialCount, lMaximumCount); });
  });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) noexcept {
  return Guarded<HANDLE>(nullptr, [&] { return platform::OpenNamed<platform::SemaphoreObject>(lpName); });
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto semaphore = platform::HandleGet<platform::SemaphoreObject>(hSemaphore);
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
  auto* mutex = new (lpCriticalSection->opaque) pthread_mutex_t;
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  if (lpCriticalSection) pthread_mutex_lock(platform::CriticalMutex(lpCriticalSection));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  return lpCriticalSection && pthread_mutex_trylock(platform::CriticalMutex(lpCriticalSection)) == 0;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  // A recursive pthread mutex refuses (EPERM) an unlock by a thread that does not own it.
  if (lpCriticalSection) pthread_mutex_unlock(platform::CriticalMutex(lpCriticalSection));
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) noexcept {
  if (lpCriticalSection) pthread_mutex_destroy(platform::CriticalMutex(lpCriticalSection));
}
