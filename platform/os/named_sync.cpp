// Named events, mutexes and semaphores: process-local proxies of records in the session table.
#include "platform/os/internal/named_sync.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/internal/sync_objects.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"

namespace platform::internal {
namespace {

// What every proxy shares: this process's membership of its record.
class SessionProxy : public SessionWaitable {
 public:
  explicit SessionProxy(std::shared_ptr<SessionMember> member) : m_member(std::move(member)) {}

 protected:
  SessionRecord& Record() const noexcept { return SessionSlot(m_member->Slot()); }

 private:
  const std::shared_ptr<SessionMember> m_member;
};

class SessionEvent final : public EventBase, public SessionProxy {
 public:
  using SessionProxy::SessionProxy;
  bool IsSignalledFor(DWORD) const override { return Record().signalled != 0; }
  bool Acquire(DWORD) override {
    if (!Record().manualReset) Record().signalled = 0;
    return false;
  }
  void Forgo(DWORD) noexcept override {}
  void Set(bool signalled) override {
    {
      SessionGuard guard;
      Record().signalled = signalled ? 1 : 0;
    }
    if (signalled) SessionBump();
  }
};

class SessionSemaphore final : public SemaphoreBase, public SessionProxy {
 public:
  using SessionProxy::SessionProxy;
  bool IsSignalledFor(DWORD) const override { return Record().count > 0; }
  bool Acquire(DWORD) override {
    --Record().count;
    return false;
  }
  void Forgo(DWORD) noexcept override {}
  bool Release(LONG count, LONG* previous) override {
    {
      SessionGuard guard;
      SessionRecord& record = Record();
      if (count > record.maximum - record.count) return false;
      if (previous) *previous = record.count;
      record.count += count;
    }
    SessionBump();
    return true;
  }
};

class SessionMutex;

// The named mutexes a thread owns, and how often, so that its end can abandon them at once
// (the kernel would too, but only once the thread is really gone). Touched by its thread only.
struct SessionOwnedList {
  struct Entry {
    std::weak_ptr<SessionMutex> mutex;
    unsigned depth;
  };
  std::vector<Entry> entries;
  ~SessionOwnedList() { AbandonAll(); }
  void AbandonAll() noexcept;
};

SessionOwnedList& SessionOwned() {
  static thread_local SessionOwnedList list;
  return list;
}

// Ownership is the pthread mutex in the record: robust (its owner's death is seen as
// EOWNERDEAD), recursive, process-shared. `abandoned` remembers an owner's death for the next
// wait that takes the mutex, when the one that saw it gave the mutex back (a failed wait for all).
class SessionMutex final : public MutexBase,
                           public SessionProxy,
                           public std::enable_shared_from_this<SessionMutex> {
 public:
  using SessionProxy::SessionProxy;

  // Takes the mutex ahead, so nobody takes it before Acquire; Forgo gives it back.
  bool IsSignalledFor(DWORD) const override { return TryLock() == 0; }
  bool Acquire(DWORD) override { return Took(); }
  void Forgo(DWORD) noexcept override { pthread_mutex_unlock(Native()); }
  bool NeedsPolling() const noexcept override { return true; }

  // Alone, a wait blocks in the mutex itself: a release or the owner's death wakes it at once.
  std::optional<DWORD> WaitAlone(DWORD milliseconds) noexcept override {
    int rc;
    if (milliseconds == 0) {
      rc = TryLock();
    } else if (milliseconds == INFINITE) {
      rc = Consistent(pthread_mutex_lock(Native()));
    } else {
      timespec deadline{};
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += milliseconds / 1000;
      deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
      }
      rc = Consistent(pthread_mutex_clocklock(Native(), CLOCK_MONOTONIC, &deadline));
    }
    if (rc == EBUSY || rc == ETIMEDOUT) return WAIT_TIMEOUT;
    if (rc != 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    try {
      return Took() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    } catch (...) {
      pthread_mutex_unlock(Native());
      SetLastError(platform::CaughtWin32Error(__func__));
      return WAIT_FAILED;
    }
  }

  bool Release(DWORD) override {
    if (pthread_mutex_unlock(Native()) != 0) return false;  // EPERM: not the owner
    auto& entries = SessionOwned().entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->mutex.lock().get() != this) continue;
      if (--it->depth == 0) entries.erase(it);
      break;
    }
    SessionBump();
    return true;
  }

  // A new record's first taker (CreateMutexA with bInitialOwner).
  void TakeNew() {
    if (TryLock() == 0) Took();
  }

  // On the owning thread's end: marks the mutex abandoned and gives every level back.
  void AbandonLevels(unsigned depth) noexcept {
    Record().abandoned = 1;
    for (unsigned i = 0; i < depth; ++i) pthread_mutex_unlock(Native());
  }

 private:
  pthread_mutex_t* Native() const noexcept {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(Record().mutex));
  }

  // EOWNERDEAD hands the mutex over in an inconsistent state: mark it usable and remember.
  int Consistent(int rc) const noexcept {
    if (rc != EOWNERDEAD) return rc;
    pthread_mutex_consistent(Native());
    Record().abandoned = 1;
    return 0;
  }

  int TryLock() const noexcept { return Consistent(pthread_mutex_trylock(Native())); }

  // Records one more level for this thread, with the mutex held; true when it was abandoned.
  bool Took() {
    auto& entries = SessionOwned().entries;
    auto it = std::find_if(
        entries.begin(), entries.end(),
        [this](const SessionOwnedList::Entry& e) { return e.mutex.lock().get() == this; });
    if (it != entries.end()) {
      ++it->depth;
    } else {
      entries.push_back({weak_from_this(), 1});
    }
    SessionRecord& record = Record();
    const bool abandoned = record.abandoned != 0;
    record.abandoned = 0;
    return abandoned;
  }
};

void SessionOwnedList::AbandonAll() noexcept {
  std::vector<std::pair<std::shared_ptr<SessionMutex>, unsigned>> held;  // released after the loop
  for (const Entry& entry : entries) {
    if (auto mutex = entry.mutex.lock()) held.emplace_back(std::move(mutex), entry.depth);
  }
  entries.clear();
  if (held.empty()) return;
  for (const auto& [mutex, depth] : held) mutex->AbandonLevels(depth);
  SessionBump();
}

bool FillNew(SessionRecord& record, const NamedRequest& request) {
  switch (request.kind) {
    case SessionKind::Event:
      record.manualReset = request.manualReset ? 1 : 0;
      record.signalled = request.initialState ? 1 : 0;
      return true;
    case SessionKind::Semaphore:
      record.count = request.initialCount;
      record.maximum = request.maximumCount;
      return true;
    case SessionKind::Mutex: {
      pthread_mutexattr_t attributes;
      pthread_mutexattr_init(&attributes);
      pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
      pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
      const int rc =
          pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(record.mutex), &attributes);
      pthread_mutexattr_destroy(&attributes);
      return rc == 0;
    }
    default:
      return false;
  }
}

std::shared_ptr<WaitableObject> MakeProxy(SessionKind kind, std::shared_ptr<SessionMember> member) {
  switch (kind) {
    case SessionKind::Event:
      return std::make_shared<SessionEvent>(std::move(member));
    case SessionKind::Mutex:
      return std::make_shared<SessionMutex>(std::move(member));
    case SessionKind::Semaphore:
      return std::make_shared<SessionSemaphore>(std::move(member));
    default:
      return nullptr;
  }
}

// The proxy of this process for a record, made when it has none (guard held).
std::shared_ptr<WaitableObject> ProxyFor(const std::shared_ptr<SessionMember>& member,
                                         SessionKind kind) {
  if (auto existing = std::dynamic_pointer_cast<WaitableObject>(member->object.lock()))
    return existing;
  auto proxy = MakeProxy(kind, member);
  member->object = proxy;
  return proxy;
}

}  // namespace

std::optional<NamedResult> CreateSessionObject(std::string_view name, const NamedRequest& request) {
  if (!SessionAvailable()) return std::nullopt;
  if (name.size() > kSessionNameMax) return NamedResult{nullptr, ERROR_FILENAME_EXCED_RANGE};
  // Declared before the guard, so the last reference to anything goes after the lock.
  std::shared_ptr<SessionMember> member;
  std::shared_ptr<WaitableObject> object;
  DWORD error = ERROR_SUCCESS;
  {
    SessionGuard guard;
    int slot = SessionFind(name);
    const bool created = slot < 0;
    if (!created) {
      if (SessionSlot(slot).kind != static_cast<std::uint32_t>(request.kind))
        return NamedResult{nullptr, ERROR_INVALID_HANDLE};
      error = ERROR_ALREADY_EXISTS;
    } else {
      slot = SessionClaim(name);
      if (slot < 0) return NamedResult{nullptr, ERROR_NOT_ENOUGH_MEMORY};
      if (!FillNew(SessionSlot(slot), request)) {
        SessionAbandonClaim(slot);
        return NamedResult{nullptr, ERROR_NOT_ENOUGH_MEMORY};
      }
    }
    member = SessionJoin(slot);
    if (!member) {
      if (created) SessionAbandonClaim(slot);
      return NamedResult{nullptr, ERROR_NOT_ENOUGH_MEMORY};
    }
    object = ProxyFor(member, request.kind);
    if (created) {
      SessionSlot(slot).kind = static_cast<std::uint32_t>(request.kind);
      if (request.initialOwner) std::static_pointer_cast<SessionMutex>(object)->TakeNew();
    }
  }
  return NamedResult{std::move(object), error};
}

std::optional<NamedResult> OpenSessionObject(std::string_view name, SessionKind kind) {
  if (!SessionAvailable()) return std::nullopt;
  if (name.size() > kSessionNameMax) return NamedResult{nullptr, ERROR_FILE_NOT_FOUND};
  std::shared_ptr<SessionMember> member;
  std::shared_ptr<WaitableObject> object;
  {
    SessionGuard guard;
    const int slot = SessionFind(name);
    if (slot < 0) return NamedResult{nullptr, ERROR_FILE_NOT_FOUND};
    if (SessionSlot(slot).kind != static_cast<std::uint32_t>(kind))
      return NamedResult{nullptr, ERROR_INVALID_HANDLE};
    member = SessionJoin(slot);
    if (!member) return NamedResult{nullptr, ERROR_NOT_ENOUGH_MEMORY};
    object = ProxyFor(member, kind);
  }
  return NamedResult{std::move(object), ERROR_SUCCESS};
}

void AbandonSessionMutexes() noexcept { SessionOwned().AbandonAll(); }

}  // namespace platform::internal
