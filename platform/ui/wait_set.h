// Descriptors that any waiting thread reads: a message or reply from another process wakes the
// thread that waits anyway, not a socket thread that would then have to wake it.
//
// A read source (a connection to a peer) is registered in every thread's wait set and, last, in
// its owner's fallback epoll set (the socket thread's), each registration exclusive: data wakes
// one thread waiting in a wait set, and the fallback thread only when none waits. Registrations
// are permanent and level-triggered, so a wait costs one epoll_wait and no epoll_ctl; whoever is
// woken reads the source through its handler, which keeps one reader at a time.
//
// A source that a waiting thread has read is lent to the waiting threads: its fallback
// registration goes, so what arrives while its reader is on its way back to its wait (after a
// send, say) no longer wakes the fallback thread too. The fallback thread, ticking while it has
// lent sources, takes one back when it finds data unread in it or no waiting thread has read it
// for a few ticks, and takes every one back while any thread waits without watching them.
//
// For the platform's own layers (messages, automation); the handlers run on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/os/export.h"

namespace platform::ui {

class QEM_PLATFORM_API ReadSource {
 public:
  virtual ~ReadSource() = default;
  virtual int Fd() const = 0;
  // Reads what has come and handles it without blocking on the descriptor. Another reader may
  // be at it already: the handler then waits for it or returns.
  virtual void OnReadable() = 0;
};

// Ids of sources are never below this; a wait set's own descriptors use the keys below it.
constexpr std::uint64_t kFirstReadSourceId = 64;

// Registers the source; fallbackKey is what the fallback set's events carry for it. Sources
// found ready in one wait are read in ascending rank. 0 when the descriptor cannot be watched.
QEM_PLATFORM_API std::uint64_t AddReadSource(std::shared_ptr<ReadSource> source, int fallbackEpoll,
                            std::uint64_t fallbackKey, int rank = 0);
// Takes the source out of every set until it is resumed (a reader that must not read it for a
// while, and would otherwise be woken again and again by what waits there).
QEM_PLATFORM_API void PauseReadSource(std::uint64_t id);
QEM_PLATFORM_API void ResumeReadSource(std::uint64_t id);
// Leaves every set for good; the handler may still be running on another thread.
QEM_PLATFORM_API void RemoveReadSource(std::uint64_t id);
// Some source is registered (else a thread may as well wait without a wait set).
QEM_PLATFORM_API bool ReadSourcesExist();

// The fallback thread of fallbackEpoll is woken through wakeFd (an eventfd) when it must start
// ticking. Sources of a fallback set without one are never lent.
QEM_PLATFORM_API void SetFallbackWake(int fallbackEpoll, int wakeFd);
// The fallback thread's next wait, in milliseconds: -1 (until woken) while it lends nothing.
QEM_PLATFORM_API int FallbackWaitMs(int fallbackEpoll);
// On the fallback thread after each of its waits: at a tick, takes back the lent sources that
// have data unread (served from its own set then) or that no waiting thread reads any more.
QEM_PLATFORM_API void TendFallback(int fallbackEpoll);

// A wait that watches no source (a condition variable, a poll of the thread's own descriptors,
// a wait inside a source's handler). While one lasts nothing is lent, so what comes for that
// thread is read by the fallback thread at once, as without lending.
class QEM_PLATFORM_API UnwatchedWait final {
 public:
  UnwatchedWait();
  ~UnwatchedWait();
  UnwatchedWait(const UnwatchedWait&) = delete;
  UnwatchedWait& operator=(const UnwatchedWait&) = delete;
};

// One thread's wait: its own descriptors and every read source.
class QEM_PLATFORM_API WaitSet final {
 public:
  // null when no epoll set can be made (the thread then waits some other way).
  static std::unique_ptr<WaitSet> Make();
  ~WaitSet();
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Watches one of the thread's own descriptors (level-triggered, readable) under key, which is
  // below kFirstReadSourceId.
  bool AddOwn(int fd, std::uint64_t key);
  // Waits until an own descriptor or a source is readable, or until the deadline. Returns the
  // keys of the own descriptors that are; the ready sources are kept for Serve. A wait inside a
  // source's handler on this thread watches only the own descriptors, since the source being
  // read would otherwise report itself ready again and again.
  std::vector<std::uint64_t> Wait(std::optional<std::chrono::steady_clock::time_point> until);
  // Reads the sources the last Wait found ready, by rank.
  void Serve();

 private:
  WaitSet() = default;
  int m_epoll = -1;
  std::vector<std::pair<int, std::uint64_t>> m_own;
  std::vector<std::uint64_t> m_ready;
  std::vector<std::pair<int, std::shared_ptr<ReadSource>>> m_serving;  // by rank, while served

 public:
  // The one source the last look found ready, while the registry's change count stays.
  struct LastSource {
    std::uint64_t id = 0;
    std::uint64_t changes = 0;
    std::shared_ptr<ReadSource> source;
    std::shared_ptr<std::atomic<std::uint64_t>> serves;
  };

 private:
  LastSource m_last;
};

}  // namespace platform::ui
