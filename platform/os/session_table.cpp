// The session's table of named objects: a file in the runtime folder, mapped by every process.
#include "platform/os/internal/session_table.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <system_error>

#include "platform/os/fault.h"
#include "platform/os/folders.h"

namespace platform::internal {
namespace {

// The layout version is part of the file name: a process of another build never reads records
// it does not understand.
constexpr const char* kTableFile = "named-objects.v1";
constexpr std::uint32_t kMagic = 0x31544F51;  // "QOT1"
constexpr int kSlots = 256;

struct TableHeader {
  std::uint32_t magic;
  std::uint32_t layoutSize;
  std::uint32_t generation;  // futex word of all waits on named objects
  std::uint32_t sleepers;    // waits sleeping on it now (a killed sleeper leaves one too many)
  alignas(16) pthread_mutex_t lock;
};

struct Table {
  TableHeader header;
  SessionRecord records[kSlots];
};

static_assert(sizeof(pthread_mutex_t) <= sizeof(SessionRecord::mutex) &&
              alignof(pthread_mutex_t) <= alignof(SessionRecord));

pthread_mutex_t* NativeMutex(SessionRecord& record) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(record.mutex));
}

std::atomic_ref<std::uint32_t> Word(std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(word);
}

bool InitLock(pthread_mutex_t* lock) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return rc == 0;
}

// The start time of a process (clock ticks since boot, /proc/<pid>/stat field 22); 0 when it is
// gone or a zombie. With the pid it names one process for good: a reused pid starts later.
std::uint64_t StartTime(int pid) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  // The command name in parentheses may itself hold spaces and parentheses: fields follow the last ')'.
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  ++p;
  char state = 0;
  std::uint64_t start = 0;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (!*p) return 0;
    if (field == 3) state = *p;
    if (field == 22) start = std::strtoull(p, nullptr, 10);
    while (*p && *p != ' ') ++p;
  }
  return state == 'Z' || state == 'X' ? 0 : start;
}

struct Self {
  int pid = 0;
  std::uint64_t start = 0;
};

// This process, re-read after a fork. Used with the table's lock held.
const Self& Me() {
  static Self self;
  const int pid = static_cast<int>(getpid());
  if (self.pid != pid) self = Self{pid, StartTime(pid)};
  return self;
}

bool Alive(const SessionOpener& opener) {
  if (opener.pid == Me().pid && opener.startTime == Me().start) return true;
  // Without /proc a start time is unknown (0): only whether the pid is in use can be asked.
  if (opener.startTime == 0) return kill(opener.pid, 0) == 0 || errno == EPERM;
  return StartTime(opener.pid) == opener.startTime;
}

Table* OpenTable() {
  // A file there that is not ours is not used (OpenRuntimeFile refuses it).
  const int fd = OpenRuntimeFile(kTableFile, O_RDWR | O_CREAT);
  if (fd < 0) return nullptr;
  Table* table = nullptr;
  // Why the table cannot be used, for the one line the program says.
  std::string fault = "is not a named-object table of this version";
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    fault = "cannot be read: " + std::string(std::strerror(errno));
  } else {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    const bool sized = st.st_size == static_cast<off_t>(sizeof(Table)) ||
                       (st.st_size == 0 && ftruncate(fd, sizeof(Table)) == 0);
    if (st.st_size == 0 && !sized) fault = "cannot be made: " + std::string(std::strerror(errno));
    void* view = sized ? mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (sized && view == MAP_FAILED) fault = "cannot be mapped: " + std::string(std::strerror(errno));
    if (view != MAP_FAILED) {
      table = static_cast<Table*>(view);
      // The creator writes the magic last, under the file lock: without it nobody uses the table yet.
      if (Word(table->header.magic).load(std::memory_order_acquire) != kMagic) {
        if (InitLock(&table->header.lock)) {
          table->header.layoutSize = sizeof(Table);
          Word(table->header.magic).store(kMagic, std::memory_order_release);
        } else {
          munmap(view, sizeof(Table));
          table = nullptr;
          fault = "cannot be set up (its lock)";
        }
      }
      if (table && table->header.layoutSize != sizeof(Table)) {
        munmap(view, sizeof(Table));
        table = nullptr;
      }
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  // A table that cannot be used (another version's layout, or a call that failed on it) is not
  // used: named objects have no other place, so the program is told why, as for a planted table.
  if (!table) RefuseRuntimeFile(RuntimeDir() + kTableFile, fault);
  return table;
}

bool SweepRecord(SessionRecord& record);

Table* TheTable() {
  // Mapped once and never unmapped: robust mutexes of its records sit on threads' robust lists.
  static Table* table = [] {
    Table* opened = OpenTable();
    // Whatever processes that died left behind goes now, before this one adds its own.
    int rc = opened ? pthread_mutex_lock(&opened->header.lock) : EINVAL;
    if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(&opened->header.lock);
    if (rc == 0) {
      for (SessionRecord& record : opened->records) SweepRecord(record);
      pthread_mutex_unlock(&opened->header.lock);
    }
    return opened;
  }();
  return table;
}

// This process's memberships, by record. Used with the table's lock held.
std::map<int, std::weak_ptr<SessionMember>>& Members() {
  static auto* members =
      new std::map<int, std::weak_ptr<SessionMember>>;  // never destroyed, as handles
  return *members;
}

bool LiveKind(std::uint32_t kind) {
  return kind == static_cast<std::uint32_t>(SessionKind::Event) ||
         kind == static_cast<std::uint32_t>(SessionKind::Mutex) ||
         kind == static_cast<std::uint32_t>(SessionKind::Semaphore) ||
         kind == static_cast<std::uint32_t>(SessionKind::Mapping);
}

// Frees a record nobody holds. A mutex that a live thread still owns (one whose handles are all
// closed) cannot be reused while it sits on that thread's robust list: the record is retired,
// nameless, until its owner ends.
void FreeRecord(SessionRecord& record) {
  const auto kind = static_cast<SessionKind>(record.kind);
  if (kind == SessionKind::Mutex || kind == SessionKind::Retired) {
    pthread_mutex_t* mutex = NativeMutex(record);
    int rc = pthread_mutex_trylock(mutex);
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(mutex);
      rc = 0;
    }
    if (rc == 0) {
      while (pthread_mutex_unlock(mutex) == 0) {  // every level, this thread's own ones included
      }
      pthread_mutex_destroy(mutex);
    } else if (rc != ENOTRECOVERABLE) {
      record.kind = static_cast<std::uint32_t>(SessionKind::Retired);
      record.name[0] = '\0';
      std::memset(record.openers, 0, sizeof record.openers);
      return;
    }
  }
  record.kind =
      static_cast<std::uint32_t>(SessionKind::Free);  // first: a crash below leaves it free
  std::memset(&record, 0, sizeof record);
}

// Drops holders that died; frees the record when none is left. true when it was freed.
bool SweepRecord(SessionRecord& record) {
  if (record.kind == static_cast<std::uint32_t>(SessionKind::Retired)) {
    FreeRecord(record);
    return record.kind == static_cast<std::uint32_t>(SessionKind::Free);
  }
  if (!LiveKind(record.kind)) return false;
  bool held = false;
  for (SessionOpener& opener : record.openers) {
    if (opener.pid == 0) continue;
    if (Alive(opener)) {
      held = true;
    } else {
      opener = SessionOpener{};
    }
  }
  if (held) return false;
  FreeRecord(record);
  return true;
}

void SweepAll() {
  for (SessionRecord& record : TheTable()->records) SweepRecord(record);
}

bool NameIs(const SessionRecord& record, std::string_view name) {
  return std::strncmp(record.name, name.data(), name.size()) == 0 &&
         record.name[name.size()] == '\0';
}

long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
  // Shared (not FUTEX_PRIVATE_FLAG): the word lives in a mapping of several processes.
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

bool SessionAvailable() noexcept {
  try {
    return TheTable() != nullptr;
  } catch (...) {
    return platform::Caught(__func__, false);
  }
}

SessionGuard::SessionGuard() {
  Table* table = TheTable();
  if (!table) throw std::system_error(ENOENT, std::generic_category(), "no session table");
  int rc = pthread_mutex_lock(&table->header.lock);
  if (rc == EOWNERDEAD) {
    // Its holder died; every change under the lock leaves the records usable at each step.
    pthread_mutex_consistent(&table->header.lock);
    rc = 0;
  }
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "session table lock");
}

SessionGuard::~SessionGuard() { pthread_mutex_unlock(&TheTable()->header.lock); }

SessionRecord& SessionSlot(int slot) noexcept { return TheTable()->records[slot]; }

SessionMember::~SessionMember() {
  if (static_cast<int>(getpid()) != m_pid) return;  // a forked child holds no place of its own
  try {
    SessionGuard guard;
    auto& members = Members();
    if (auto it = members.find(m_slot); it != members.end()) {
      // A member made while this one was on its way out has taken over the entry.
      if (!it->second.expired()) return;
      members.erase(it);
    }
    SessionRecord& record = SessionSlot(m_slot);
    for (SessionOpener& opener : record.openers) {
      if (opener.pid != m_pid) continue;
      if (opener.fd >= 0) close(opener.fd);  // nobody opens it through /proc now: the lock is held
      opener = SessionOpener{};
    }
    SweepRecord(record);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

int SessionFind(std::string_view name) {
  Table* table = TheTable();
  for (int i = 0; i < kSlots; ++i) {
    SessionRecord& record = table->records[i];
    if (!LiveKind(record.kind) || !NameIs(record, name)) continue;
    if (!SweepRecord(record)) return i;
  }
  return -1;
}

int SessionClaim(std::string_view name) {
  Table* table = TheTable();
  if (name.size() > kSessionNameMax) return -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kSlots; ++i) {
      SessionRecord& record = table->records[i];
      if (record.kind != static_cast<std::uint32_t>(SessionKind::Free)) continue;
      std::memset(&record, 0, sizeof record);
      name.copy(record.name, name.size());
      return i;
    }
    SweepAll();
  }
  return -1;
}

void SessionAbandonClaim(int slot) noexcept {
  SessionRecord& record = SessionSlot(slot);
  std::memset(record.openers, 0, sizeof record.openers);
  FreeRecord(record);
}

std::shared_ptr<SessionMember> SessionJoin(int slot, int publishedFd) {
  auto& members = Members();
  if (auto it = members.find(slot); it != members.end()) {
    if (auto member = it->second.lock()) return member;
  }
  SessionRecord& record = SessionSlot(slot);
  const Self& me = Me();
  SessionOpener* entry = nullptr;
  for (SessionOpener& opener : record.openers) {
    if (opener.pid == me.pid) {  // a member of this process on its way out, or a dead namesake's
      entry = &opener;
      break;
    }
    if (!entry && (opener.pid == 0 || !Alive(opener))) entry = &opener;
  }
  if (!entry) return nullptr;
  int fd = -1;
  if (publishedFd >= 0 && (fd = fcntl(publishedFd, F_DUPFD_CLOEXEC, 3)) < 0) return nullptr;
  auto member = std::make_shared<SessionMember>(slot, me.pid);
  // The descriptor of a member on its way out is ours to close; a dead namesake's number is not.
  if (entry->pid == me.pid && entry->startTime == me.start && entry->fd >= 0) close(entry->fd);
  *entry = SessionOpener{me.pid, fd, me.start};
  members[slot] = member;
  return member;
}

int SessionOpenMapping(int slot) {
  SessionRecord& record = SessionSlot(slot);
  int err = ENOENT;
  for (const SessionOpener& opener : record.openers) {
    if (opener.pid == 0 || opener.fd < 0 || !Alive(opener)) continue;
    int fd;
    if (opener.pid == Me().pid) {
      fd = fcntl(opener.fd, F_DUPFD_CLOEXEC, 3);
    } else {
      // A memfd has no name in the file system; its holder's descriptor opens it anew.
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/fd/%d", opener.pid, opener.fd);
      fd = open(path, O_RDWR | O_CLOEXEC);
    }
    if (fd >= 0) return fd;
    err = errno;
  }
  errno = err;
  return -1;
}

void SessionBump() noexcept {
  Table* table = TheTable();
  if (!table) return;
  Word(table->header.generation).fetch_add(1);
  if (Word(table->header.sleepers).load() > 0)
    Futex(&table->header.generation, FUTEX_WAKE, INT_MAX, nullptr);
}

std::uint32_t SessionGeneration() noexcept { return Word(TheTable()->header.generation).load(); }

void SessionSleep(std::uint32_t seen, std::uint32_t milliseconds) noexcept {
  Table* table = TheTable();
  const timespec timeout{static_cast<time_t>(milliseconds / 1000),
                         static_cast<long>(milliseconds % 1000) * 1000000L};
  Word(table->header.sleepers).fetch_add(1);
  Futex(&table->header.generation, FUTEX_WAIT, seen, &timeout);
  Word(table->header.sleepers).fetch_sub(1);
}

}  // namespace platform::internal
