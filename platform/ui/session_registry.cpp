// The session's window table in a mapped file, records at fixed slots under the table lock.
#include "platform/ui/internal/session_registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/os/last_error.h"
#include "platform/ui/internal/peer_link.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/shared_table.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {
namespace {

constexpr DWORD kMagic = 0x31574D51;  // "QMW1"
constexpr DWORD kCapacity = 4096;
constexpr DWORD kHandleBase = 0x10000;
// Handles stay below 0x80000000 and even: base + 2 * (generation * capacity + slot).
constexpr DWORD kGenerations = (0x80000000u - kHandleBase) / 2 / kCapacity;

struct Header {
  DWORD magic;
  DWORD nextSlot;   // where the next search for a free slot begins, so slots rotate
  DWORD highWater;  // slots at and above are unused
  DWORD reserved;
  ULONGLONG changes;  // counts every change of a record; read without the lock (Find's cache)
};

struct Record {
  DWORD handle;  // 0: free
  DWORD generation;
  DWORD processId;
  DWORD threadId;
  ULONGLONG processStart;
  DWORD parent;
  DWORD flags;
  char className[kMaxClassName + 1];
  char title[kMaxSharedTitle + 1];
};

constexpr std::size_t kHeaderSize = 4096;
constexpr std::size_t kRecordsEnd = kHeaderSize + sizeof(Record) * kCapacity;
// The native window of each slot lies after the records, so a table of processes that know no
// native windows keeps its layout (the file only grows; the tail reads 0 for them).
constexpr std::size_t kFileSize = kRecordsEnd + sizeof(ULONGLONG) * kCapacity;

void CopyField(char* field, std::size_t capacity, std::string_view text) {
  std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
  // Never cut a UTF-8 sequence in two.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, capacity - n);
}

std::string FieldText(const char* field, std::size_t capacity) {
  return std::string(field, strnlen(field, capacity));
}

// Liveness of the processes met during one scan, so each is read from /proc once.
class LivenessCache {
 public:
  bool Alive(DWORD pid, ULONGLONG start) {
    if (pid == CurrentProcessId()) return start == CurrentProcessStartTime();
    for (const auto& e : m_seen)
      if (e.pid == pid && e.start == start) return e.alive;
    const bool alive = ProcessAlive(pid, start);
    m_seen.push_back({pid, start, alive});
    return alive;
  }

 private:
  struct Seen {
    DWORD pid;
    ULONGLONG start;
    bool alive;
  };
  std::vector<Seen> m_seen;
};

WindowEntry ToEntry(const Record& r) {
  WindowEntry e;
  e.handle = r.handle;
  e.processId = r.processId;
  e.threadId = r.threadId;
  e.parent = r.parent;
  e.flags = r.flags;
  e.className = FieldText(r.className, sizeof r.className);
  e.title = FieldText(r.title, sizeof r.title);
  return e;
}

// Entries this process has looked up, valid while the table's change count stays: a message to
// another process's window then needs neither the table's lock nor its record.
class FoundEntries {
 public:
  static constexpr std::size_t kCapacity = 256;
  struct Found {
    WindowEntry entry;
    ULONGLONG processStart;
  };

  std::optional<Found> Get(DWORD handle, ULONGLONG changes) {
    std::lock_guard lock(m_mutex);
    if (changes != m_changes) return std::nullopt;
    auto it = m_found.find(handle);
    if (it == m_found.end()) return std::nullopt;
    return it->second;
  }

  void Put(const Found& found, ULONGLONG changes) {
    std::lock_guard lock(m_mutex);
    if (changes != m_changes || m_found.size() >= kCapacity) {
      m_found.clear();
      m_changes = changes;
    }
    m_found[found.entry.handle] = found;
  }

 private:
  std::mutex m_mutex;
  ULONGLONG m_changes = 0;
  std::unordered_map<DWORD, Found> m_found;
};

// The window this thread last delivered to through FindToDeliver, and the connection to its
// process: a thread that keeps talking to one window needs neither the entries' lock nor the
// link's. Valid while the table's change count stays and the connection has seen no end, as a
// cached entry and ConnectedTo are.
struct LastDelivery {
  DWORD handle = 0;
  ULONGLONG changes = 0;
  WindowEntry entry;
  std::weak_ptr<Connection> via;
};
thread_local LastDelivery t_lastDelivery;

}  // namespace

struct SessionRegistry::Impl {
  std::unique_ptr<SharedTable> table;
  FoundEntries found;

  Header& Head() { return *reinterpret_cast<Header*>(table->Data()); }
  // Other processes change the table too: the count lives in the shared mapping.
  std::atomic_ref<ULONGLONG> Changes() { return std::atomic_ref<ULONGLONG>(Head().changes); }
  // With the lock held, after a record has changed.
  void Changed() { Changes().fetch_add(1, std::memory_order_release); }
  Record* Records() { return reinterpret_cast<Record*>(table->Data() + kHeaderSize); }
  ULONGLONG* Natives() { return reinterpret_cast<ULONGLONG*>(table->Data() + kRecordsEnd); }
  // The entry of a record, the caller holding the lock.
  WindowEntry EntryOf(const Record& r) {
    WindowEntry entry = ToEntry(r);
    entry.nativeWindow = Natives()[&r - Records()];
    return entry;
  }

  // The record a handle names, or null; the caller holds the lock.
  Record* Slot(DWORD handle) {
    if (handle < kHandleBase || handle >= 0x80000000u || (handle & 1)) return nullptr;
    const DWORD index = (handle - kHandleBase) / 2;
    Record& r = Records()[index % kCapacity];
    return r.handle == handle ? &r : nullptr;
  }
};

SessionRegistry* SessionRegistry::Get() {
  static std::mutex mutex;
  static SessionRegistry* registry = nullptr;  // never destroyed: used until the process ends
  // Every message to another process asks: once the table is open, no lock.
  static std::atomic<SessionRegistry*> opened{nullptr};
  if (SessionRegistry* open = opened.load(std::memory_order_acquire)) return open;
  std::lock_guard lock(mutex);
  if (registry) return registry;
  auto table = SharedTable::Open("windows-v1.tab", kFileSize);
  if (!table) return nullptr;
  {
    SharedTable::Lock tableLock(*table);
    Header& head = *reinterpret_cast<Header*>(table->Data());
    if (head.magic == 0) head.magic = kMagic;
    if (head.magic != kMagic) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  }
  auto impl = std::make_unique<Impl>();
  impl->table = std::move(table);
  registry = new SessionRegistry(impl.release());
  std::atexit([] { registry->RemoveOwnEntries(); });
  opened.store(registry, std::memory_order_release);
  return registry;
}

DWORD SessionRegistry::Add(const WindowEntry& entry) {
  SharedTable::Lock lock(*m_impl->table);
  Header& head = m_impl->Head();
  Record* records = m_impl->Records();
  LivenessCache live;
  for (DWORD n = 0; n < kCapacity; ++n) {
    const DWORD slot = (head.nextSlot + n) % kCapacity;
    Record& r = records[slot];
    if (r.handle != 0 && live.Alive(r.processId, r.processStart)) continue;
    const DWORD generation = (r.generation + 1) % kGenerations;
    const DWORD handle = kHandleBase + 2 * (generation * kCapacity + slot);
    r.handle = handle;
    r.generation = generation;
    r.processId = CurrentProcessId();
    r.threadId = entry.threadId;
    r.processStart = CurrentProcessStartTime();
    r.parent = entry.parent;
    r.flags = entry.flags;
    CopyField(r.className, sizeof r.className, entry.className);
    CopyField(r.title, sizeof r.title, entry.title);
    m_impl->Natives()[slot] = entry.nativeWindow;
    head.nextSlot = (slot + 1) % kCapacity;
    if (slot >= head.highWater) head.highWater = slot + 1;
    m_impl->Changed();
    return handle;
  }
  SetLastError(ERROR_NOT_ENOUGH_QUOTA);
  return 0;
}

void SessionRegistry::Remove(DWORD handle) {
  SharedTable::Lock lock(*m_impl->table);
  if (Record* r = m_impl->Slot(handle)) r->handle = 0;
  m_impl->Changed();
}

void SessionRegistry::SetTitle(DWORD handle, std::string_view title) {
  SharedTable::Lock lock(*m_impl->table);
  if (Record* r = m_impl->Slot(handle)) CopyField(r->title, sizeof r->title, title);
  m_impl->Changed();
}

void SessionRegistry::SetNativeWindow(DWORD handle, unsigned long long nativeWindow) {
  SharedTable::Lock lock(*m_impl->table);
  if (Record* r = m_impl->Slot(handle)) m_impl->Natives()[r - m_impl->Records()] = nativeWindow;
  m_impl->Changed();
}

void SessionRegistry::RemoveOwnEntries() {
  SharedTable::Lock lock(*m_impl->table);
  Record* records = m_impl->Records();
  const DWORD high = m_impl->Head().highWater;
  for (DWORD slot = 0; slot < high && slot < kCapacity; ++slot) {
    Record& r = records[slot];
    if (r.handle && r.processId == CurrentProcessId() &&
        r.processStart == CurrentProcessStartTime())
      r.handle = 0;
  }
  m_impl->Changed();
}

std::optional<WindowEntry> SessionRegistry::Find(DWORD handle) {
  // An entry seen before with no change since stands while its process runs.
  const ULONGLONG seen = m_impl->Changes().load(std::memory_order_acquire);
  if (auto found = m_impl->found.Get(handle, seen)) {
    LivenessCache live;
    if (live.Alive(found->entry.processId, found->processStart)) return std::move(found->entry);
  }
  SharedTable::Lock lock(*m_impl->table);
  Record* r = m_impl->Slot(handle);
  if (!r) return std::nullopt;
  LivenessCache live;
  if (!live.Alive(r->processId, r->processStart)) {
    r->handle = 0;
    m_impl->Changed();
    return std::nullopt;
  }
  WindowEntry entry = m_impl->EntryOf(*r);
  m_impl->found.Put({entry, r->processStart}, m_impl->Changes().load(std::memory_order_relaxed));
  return entry;
}

std::optional<WindowEntry> SessionRegistry::LastDelivered(DWORD handle,
                                                          std::shared_ptr<Connection>* via) {
  const LastDelivery& last = t_lastDelivery;
  if (last.handle != handle ||
      last.changes != m_impl->Changes().load(std::memory_order_acquire))
    return std::nullopt;
  auto connection = last.via.lock();
  if (!connection || !StillConnected(*connection)) return std::nullopt;
  if (via) *via = std::move(connection);
  return last.entry;
}

std::optional<WindowEntry> SessionRegistry::FindToDeliver(DWORD handle,
                                                          std::shared_ptr<Connection>* via) {
  if (auto entry = LastDelivered(handle, via)) return entry;
  const ULONGLONG seen = m_impl->Changes().load(std::memory_order_acquire);
  LastDelivery& last = t_lastDelivery;
  if (auto found = m_impl->found.Get(handle, seen)) {
    if (found->entry.processId != CurrentProcessId()) {
      if (auto connection = ConnectedTo(found->entry.processId, found->processStart)) {
        last.handle = handle;
        last.changes = seen;
        last.entry = found->entry;
        last.via = connection;
        if (via) *via = std::move(connection);
        return std::move(found->entry);
      }
    }
  }
  return Find(handle);
}

std::vector<WindowEntry> SessionRegistry::Snapshot() {
  SharedTable::Lock lock(*m_impl->table);
  Record* records = m_impl->Records();
  const DWORD high = m_impl->Head().highWater;
  LivenessCache live;
  std::vector<WindowEntry> entries;
  for (DWORD slot = 0; slot < high && slot < kCapacity; ++slot) {
    Record& r = records[slot];
    if (!r.handle) continue;
    if (!live.Alive(r.processId, r.processStart)) {
      r.handle = 0;
      m_impl->Changed();
      continue;
    }
    entries.push_back(m_impl->EntryOf(r));
  }
  return entries;
}

}  // namespace platform::ui
