// Wait sets and the read sources every one of them watches.
#include "platform/ui/wait_set.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/os/fault.h"

namespace platform::ui {
namespace {

// Readiness of a source wakes one waiter: the first registration in the descriptor's wait queue
// whose set has a thread waiting.
constexpr std::uint32_t kSourceEvents = EPOLLIN | EPOLLEXCLUSIVE;

// The fallback thread's tick while it lends sources, and the ticks without a waiting thread's
// read after which a lent source goes back: short beside what a reader on its way takes (a few
// microseconds), long beside the delay any message may see when no waiting thread reads it.
constexpr auto kLendTick = std::chrono::milliseconds(5);
constexpr int kQuietTicks = 4;

thread_local int t_servingDepth = 0;  // source handlers running on this thread

using RankedSource = std::pair<int, std::shared_ptr<ReadSource>>;

class Registry {
 public:
  static Registry& Get() {
    static Registry* registry = new Registry;  // never destroyed: socket threads use it to the end
    return *registry;
  }

  std::uint64_t Add(std::shared_ptr<ReadSource> source, int fallback, std::uint64_t key,
                    int rank) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_nextId++;
    Entry entry{std::move(source), fallback, key, rank};
    if (!Enter(id, entry)) return 0;
    m_sources.emplace(id, std::move(entry));
    m_count.store(m_sources.size(), std::memory_order_relaxed);
    return id;
  }

  std::size_t Count() const { return m_count.load(std::memory_order_relaxed); }

  void Pause(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_sources.find(id);
    if (it != m_sources.end() && it->second.active) Leave(it->second);
  }

  void Resume(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_sources.find(id);
    if (it != m_sources.end() && !it->second.active) Enter(id, it->second);
  }

  void Remove(std::uint64_t id) {
    std::shared_ptr<ReadSource> gone;  // may be the last reference: dropped outside the lock
    std::lock_guard lock(m_mutex);
    auto it = m_sources.find(id);
    if (it == m_sources.end()) return;
    if (it->second.active) Leave(it->second);
    gone = std::move(it->second.source);
    m_sources.erase(it);
    m_count.store(m_sources.size(), std::memory_order_relaxed);
  }

  void Join(int set) {
    std::lock_guard lock(m_mutex);
    m_sets.push_back(set);
    for (auto& [id, entry] : m_sources) {
      if (!entry.active) continue;
      Watch(set, entry.source->Fd(), id);
      if (!entry.fallbackWatches) continue;  // lent: the fallback comes back last anyway
      // Back to the end of the descriptor's wait queue, behind the new set: the fallback thread
      // is always waiting, so ahead of a set it would take every wake-up.
      epoll_ctl(entry.fallback, EPOLL_CTL_DEL, entry.source->Fd(), nullptr);
      Watch(entry.fallback, entry.source->Fd(), entry.fallbackKey);
    }
  }

  void Part(int set) {
    std::lock_guard lock(m_mutex);
    std::erase(m_sets, set);
  }

  // The sources among ids, by rank, for a waiting thread that reads them now: each is lent.
  // Into found, whose room is kept from one wait to the next. A single source found is
  // remembered in last, with the registry's change count.
  void Find(const std::vector<std::uint64_t>& ids, std::vector<RankedSource>& found,
            WaitSet::LastSource& last) {
    found.clear();
    {
      std::lock_guard lock(m_mutex);
      Entry* single = nullptr;
      for (const std::uint64_t id : ids) {
        auto it = m_sources.find(id);
        if (it == m_sources.end() || !it->second.active) continue;
        Entry& entry = it->second;
        found.emplace_back(entry.rank, entry.source);
        entry.serves->fetch_add(1, std::memory_order_relaxed);
        if (entry.fallbackWatches && m_unwatchedWaits == 0) Lend(entry);
        single = ids.size() == 1 ? &entry : nullptr;
      }
      if (single)
        last = {ids.front(), m_changes.load(std::memory_order_relaxed), single->source,
                single->serves};
    }
    if (found.size() > 1)  // one is the common case: no sort
      std::stable_sort(found.begin(), found.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  void SetWake(int fallback, int wakeFd) {
    std::lock_guard lock(m_mutex);
    m_fallbacks[fallback].wakeFd = wakeFd;
    ChangedLocked();  // its sources may be lent now
  }

  // Counted up whenever what Find answers for a source may change (it comes or goes, pauses or
  // resumes, is lent or given back, may be lent now): a wait set reads the source it
  // remembers without a look here while the count stays.
  std::uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }

  int WaitMs(int fallback) {
    std::lock_guard lock(m_mutex);
    auto it = m_fallbacks.find(fallback);
    if (it == m_fallbacks.end() || !it->second.ticking) return -1;
    if (it->second.lent == 0) {
      it->second.ticking = false;
      return -1;
    }
    const auto left = it->second.lastTick + kLendTick - Clock::now();
    // Rounded up, so the wait does not end just before the tick.
    return static_cast<int>(std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }

  void Tend(int fallback) {
    std::lock_guard lock(m_mutex);
    auto f = m_fallbacks.find(fallback);
    if (f == m_fallbacks.end() || f->second.lent == 0) return;
    const auto now = Clock::now();
    if (now - f->second.lastTick < kLendTick) return;
    f->second.lastTick = now;
    std::vector<Entry*> lent;
    std::vector<pollfd> fds;
    for (auto& [id, entry] : m_sources) {
      if (entry.fallback != fallback || !entry.active || entry.fallbackWatches) continue;
      if (const auto serves = entry.serves->load(std::memory_order_relaxed);
          serves != entry.servesAtTick) {
        entry.servesAtTick = serves;
        entry.quietTicks = 0;
      } else {
        ++entry.quietTicks;
      }
      lent.push_back(&entry);
      fds.push_back({entry.source->Fd(), POLLIN, 0});
    }
    // Data unread at a tick has no waiting thread coming for it: the fallback set, once the
    // source is back in it, reports it at once.
    if (ppoll(fds.data(), fds.size(), &kNoWait, nullptr) < 0)
      for (auto& p : fds) p.revents = 0;
    for (std::size_t i = 0; i < lent.size(); ++i)
      if (fds[i].revents != 0 || lent[i]->quietTicks >= kQuietTicks) GiveBack(*lent[i]);
  }

  void BeginUnwatchedWait() {
    std::lock_guard lock(m_mutex);
    if (m_unwatchedWaits++ > 0) return;
    ChangedLocked();
    for (auto& [id, entry] : m_sources)
      if (entry.active && !entry.fallbackWatches) GiveBack(entry);
  }

  void EndUnwatchedWait() {
    std::lock_guard lock(m_mutex);
    if (--m_unwatchedWaits == 0) ChangedLocked();  // sources may be lent again
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr timespec kNoWait{0, 0};

  struct Entry {
    std::shared_ptr<ReadSource> source;
    int fallback;
    std::uint64_t fallbackKey;
    int rank;
    bool active = false;
    bool fallbackWatches = false;  // false while lent (or inactive)
    // Reads by waiting threads; shared with a wait set that remembers the source.
    std::shared_ptr<std::atomic<std::uint64_t>> serves =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t servesAtTick = 0;
    int quietTicks = 0;
  };

  struct Fallback {
    int wakeFd = -1;
    bool ticking = false;
    int lent = 0;
    Clock::time_point lastTick;
  };

  static bool Watch(int set, int fd, std::uint64_t key) {
    epoll_event event{};
    event.events = kSourceEvents;
    event.data.u64 = key;
    return epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0;
  }

  // With m_mutex held: the wait sets first, the fallback last (see Join).
  bool Enter(std::uint64_t id, Entry& entry) {
    const int fd = entry.source->Fd();
    for (const int set : m_sets) Watch(set, fd, id);
    if (!Watch(entry.fallback, fd, entry.fallbackKey)) {
      for (const int set : m_sets) epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr);
      return false;
    }
    entry.active = true;
    entry.fallbackWatches = true;
    ChangedLocked();
    return true;
  }

  void Leave(Entry& entry) {
    const int fd = entry.source->Fd();
    for (const int set : m_sets) epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr);
    if (entry.fallbackWatches)
      epoll_ctl(entry.fallback, EPOLL_CTL_DEL, fd, nullptr);
    else
      --m_fallbacks[entry.fallback].lent;
    entry.active = false;
    entry.fallbackWatches = false;
    ChangedLocked();
  }

  // With m_mutex held, for an active source the fallback watches.
  void Lend(Entry& entry) {
    auto f = m_fallbacks.find(entry.fallback);
    if (f == m_fallbacks.end() || f->second.wakeFd < 0) return;
    if (epoll_ctl(entry.fallback, EPOLL_CTL_DEL, entry.source->Fd(), nullptr) != 0) return;
    entry.fallbackWatches = false;
    entry.servesAtTick = entry.serves->load(std::memory_order_relaxed);
    entry.quietTicks = 0;
    ChangedLocked();
    ++f->second.lent;
    if (f->second.ticking) return;
    f->second.ticking = true;
    f->second.lastTick = Clock::now();
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(f->second.wakeFd, &one, sizeof one);
  }

  // With m_mutex held, for an active lent source. One the fallback cannot take back stays lent
  // and is tried again at the next tick.
  void GiveBack(Entry& entry) {
    if (!Watch(entry.fallback, entry.source->Fd(), entry.fallbackKey)) return;
    entry.fallbackWatches = true;
    --m_fallbacks[entry.fallback].lent;
    ChangedLocked();
  }

  void ChangedLocked() { m_changes.fetch_add(1, std::memory_order_release); }

  std::mutex m_mutex;
  std::uint64_t m_nextId = kFirstReadSourceId;
  std::unordered_map<std::uint64_t, Entry> m_sources;
  std::vector<int> m_sets;
  std::unordered_map<int, Fallback> m_fallbacks;
  int m_unwatchedWaits = 0;
  std::atomic<std::size_t> m_count{0};
  std::atomic<std::uint64_t> m_changes{0};
};

}  // namespace

std::uint64_t AddReadSource(std::shared_ptr<ReadSource> source, int fallbackEpoll,
                            std::uint64_t fallbackKey, int rank) {
  return Registry::Get().Add(std::move(source), fallbackEpoll, fallbackKey, rank);
}

void PauseReadSource(std::uint64_t id) { Registry::Get().Pause(id); }

void ResumeReadSource(std::uint64_t id) { Registry::Get().Resume(id); }

void RemoveReadSource(std::uint64_t id) { Registry::Get().Remove(id); }

bool ReadSourcesExist() { return Registry::Get().Count() > 0; }

void SetFallbackWake(int fallbackEpoll, int wakeFd) {
  Registry::Get().SetWake(fallbackEpoll, wakeFd);
}

int FallbackWaitMs(int fallbackEpoll) { return Registry::Get().WaitMs(fallbackEpoll); }

void TendFallback(int fallbackEpoll) { Registry::Get().Tend(fallbackEpoll); }

UnwatchedWait::UnwatchedWait() { Registry::Get().BeginUnwatchedWait(); }

UnwatchedWait::~UnwatchedWait() { Registry::Get().EndUnwatchedWait(); }

std::unique_ptr<WaitSet> WaitSet::Make() {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return nullptr;
  std::unique_ptr<WaitSet> set(new WaitSet);
  set->m_epoll = epoll;
  Registry::Get().Join(epoll);
  return set;
}

WaitSet::~WaitSet() {
  if (m_epoll < 0) return;
  Registry::Get().Part(m_epoll);  // before the number can be reused
  close(m_epoll);
}

bool WaitSet::AddOwn(int fd, std::uint64_t key) {
  if (key >= kFirstReadSourceId) return false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = key;
  if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) return false;
  m_own.emplace_back(fd, key);
  return true;
}

std::vector<std::uint64_t> WaitSet::Wait(
    std::optional<std::chrono::steady_clock::time_point> until) {
  std::vector<std::uint64_t> own;
  m_ready.clear();
  timespec timeout{};
  timespec* limit = nullptr;
  if (until) {
    const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                               *until - std::chrono::steady_clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
    timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    limit = &timeout;
  }
  if (t_servingDepth > 0) {
    const UnwatchedWait unwatched;
    std::vector<pollfd> fds;
    for (const auto& [fd, key] : m_own) fds.push_back({fd, POLLIN, 0});
    if (ppoll(fds.data(), fds.size(), limit, nullptr) > 0)
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) own.push_back(m_own[i].second);
    return own;
  }
  epoll_event events[32];
  // The system call itself: the C library's wrapper is a cancellation point, which costs a pair
  // of calls on every wait, and no thread of ours is ever cancelled. No signal mask, so its
  // size is the wrapper's (_NSIG / 8) and unused.
  int n = static_cast<int>(syscall(SYS_epoll_pwait2, m_epoll, events, 32, limit, nullptr, _NSIG / 8));
  if (n < 0 && errno == ENOSYS) {
    // An older kernel: whole milliseconds, rounded up so a deadline is never early.
    const long long ms = limit ? (timeout.tv_sec * 1000LL + (timeout.tv_nsec + 999999) / 1000000)
                               : -1;
    n = epoll_wait(m_epoll, events, 32, static_cast<int>(std::min<long long>(ms, 1 << 30)));
  }
  for (int i = 0; i < n; ++i) {
    const std::uint64_t key = events[i].data.u64;
    (key < kFirstReadSourceId ? own : m_ready).push_back(key);
  }
  return own;
}

void WaitSet::Serve() {
  if (m_ready.empty()) return;
  Registry& registry = Registry::Get();
  // The source read last, as it was then: read again without a look in the registry. Taken out
  // while its handler runs (one that waits and serves again remembers its own).
  if (m_ready.size() == 1 && m_last.source && m_ready.front() == m_last.id &&
      m_last.changes == registry.Changes()) {
    m_ready.clear();
    LastSource last = std::move(m_last);
    m_last = {};
    last.serves->fetch_add(1, std::memory_order_relaxed);
    int& depth = t_servingDepth;
    ++depth;
    try {
      last.source->OnReadable();
    } catch (...) {
      platform::NoteCaught(__func__);
      // out of memory: what is left is read on the next wake-up
    }
    --depth;
    if (!m_last.source) m_last = std::move(last);
    return;
  }
  // Taken out while the handlers run (one may wait and serve again); its room comes back.
  std::vector<RankedSource> sources = std::move(m_serving);
  registry.Find(m_ready, sources, m_last);
  m_ready.clear();
  int& depth = t_servingDepth;  // looked up once: each look is a call in a shared library
  for (const auto& source : sources) {
    ++depth;
    try {
      source.second->OnReadable();
    } catch (...) {
      platform::NoteCaught(__func__);
      // out of memory: what is left is read on the next wake-up
    }
    --depth;
  }
  sources.clear();
  m_serving = std::move(sources);
}

}  // namespace platform::ui
