// Internal to platform/os: the session's table of named objects, shared by all processes of the user.
//
// The table is a file in platform::RuntimeDir() mapped into every process that uses named
// objects; its records hold named events, mutexes, semaphores and file mappings. One robust,
// process-shared lock guards the records (a process that dies holding it leaves it to the next
// locker). Each record lists the processes that hold handles to it (pid and start time, so a
// reused pid is not mistaken for the dead holder); a record is freed when the last of them
// leaves, and a record whose holders all died is freed when it is next looked up, or when the
// table runs full, or when a process first maps the table.
//
// Waits on named objects sleep on the table's generation word (a futex in the shared mapping);
// every change bumps it and wakes the sleepers of all processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/os/handles.h"

namespace platform::internal {

enum class SessionKind : std::uint32_t { Free = 0, Event, Mutex, Semaphore, Mapping, Retired };

constexpr std::size_t kSessionNameMax = 260;
constexpr int kSessionOpeners = 64;

// One process holding handles to a record. pid 0 marks a free entry.
struct SessionOpener {
  std::int32_t pid;
  std::int32_t fd;  // mappings: a descriptor of the holder's that others may open through /proc
  std::uint64_t startTime;
};

// A record. Only code that holds a SessionGuard reads or changes it, except the mutex and its
// `abandoned` flag, which belong to whoever holds that mutex.
struct SessionRecord {
  std::uint32_t kind;        // SessionKind
  std::uint32_t protection;  // mappings: the creator's PAGE_* value
  char name[kSessionNameMax + 4];
  std::uint32_t manualReset;  // events
  std::uint32_t signalled;
  std::int32_t count;  // semaphores
  std::int32_t maximum;
  std::uint64_t size;       // mappings
  std::uint32_t abandoned;  // mutexes: the last owner ended without releasing it
  std::uint32_t reserved2;
  alignas(16) unsigned char mutex[64];  // a robust, process-shared, recursive pthread mutex
  SessionOpener openers[kSessionOpeners];
};

// Whether the table could be opened; when not, named objects stay inside the process.
bool SessionAvailable() noexcept;

// Holds the table's lock for a scope (recursive: a nested holder in the same thread is fine).
// Throws when the lock is unusable, which platform functions report as a failure.
class SessionGuard final {
 public:
  SessionGuard();
  ~SessionGuard();
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;
};

// The record at an index (with the guard held, see SessionRecord).
SessionRecord& SessionSlot(int slot) noexcept;

// This process's place among the holders of one record, shared by all its handles to it. The
// last one to go removes the entry and frees the record when no other process holds it. Never
// drop the last reference while holding a SessionGuard of another record's operation.
class SessionMember final {
 public:
  SessionMember(int slot, int pid) noexcept : m_slot(slot), m_pid(pid) {}
  ~SessionMember();
  SessionMember(const SessionMember&) = delete;
  SessionMember& operator=(const SessionMember&) = delete;

  int Slot() const noexcept { return m_slot; }
  // The event, mutex or semaphore object this process made for the record (one per process).
  std::weak_ptr<HandleObject> object;

 private:
  const int m_slot;
  const int m_pid;
};

// The record of that name (guard held), or -1. Records whose holders all died are freed first.
int SessionFind(std::string_view name);

// A free record for a new object, its name set and its kind Free still (guard held); the caller
// fills it and sets the kind last. -1 when the table is full.
int SessionClaim(std::string_view name);

// Frees a record that was claimed but could not be completed (guard held).
void SessionAbandonClaim(int slot) noexcept;

// This process's membership of a record (guard held): the existing one, or a new entry among
// its holders. publishedFd is recorded for mappings. Null when the record has no room left.
std::shared_ptr<SessionMember> SessionJoin(int slot, int publishedFd = -1);

// A new descriptor (close-on-exec) of the mapping in that record, opened from a descriptor some
// live holder published (guard held); -1 with errno set when none can be opened.
int SessionOpenMapping(int slot);

// Marks a change of some record and wakes every sleeping waiter of the session.
void SessionBump() noexcept;

// The generation word's value, to pass to SessionSleep (guard held while the caller tests state).
std::uint32_t SessionGeneration() noexcept;

// Sleeps until the generation differs from `seen` or the time (milliseconds) has passed.
void SessionSleep(std::uint32_t seen, std::uint32_t milliseconds) noexcept;

}  // namespace platform::internal
