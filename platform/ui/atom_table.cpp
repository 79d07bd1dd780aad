// The session's atom table in a mapped file of fixed slots, probed linearly from the name's hash.
#include "platform/ui/internal/atom_table.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/os/ascii_case.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/shared_table.h"

namespace platform::ui {
namespace {

struct Slot {
  char name[kMaxAtomName + 1];  // empty: free
};

bool SameName(const Slot& slot, std::string_view name) {
  const std::size_t n = strnlen(slot.name, sizeof slot.name);
  return EqualsNoCase(std::string_view(slot.name, n), name);
}

SharedTable* Table() {
  static std::mutex mutex;
  static SharedTable* table = nullptr;  // never destroyed: used until the process ends
  std::lock_guard lock(mutex);
  if (!table) table = SharedTable::Open("atoms-v1.tab", sizeof(Slot) * kAtomSlots).release();
  return table;
}

// Probes from the home slot: the name's slot, or the first free one (-1 when full).
long Probe(Slot* slots, std::string_view name) {
  const DWORD home = AtomHomeSlot(name);
  for (DWORD n = 0; n < kAtomSlots; ++n) {
    const DWORD i = (home + n) % kAtomSlots;
    if (slots[i].name[0] == 0 || SameName(slots[i], name)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

DWORD AtomHomeSlot(std::string_view name) {
  // FNV-1a over the case-folded bytes: fixed, so every build and process agrees.
  DWORD hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(LowerAscii(c));
    hash *= 16777619u;
  }
  return hash % kAtomSlots;
}

WORD AtomAdd(std::string_view name) {
  if (name.empty() || name.size() > kMaxAtomName || name.find('\0') != std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SharedTable* table = Table();
  if (!table) return 0;
  SharedTable::Lock lock(*table);
  Slot* slots = reinterpret_cast<Slot*>(table->Data());
  const long i = Probe(slots, name);
  if (i < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (slots[i].name[0] == 0) std::memcpy(slots[i].name, name.data(), name.size());
  return static_cast<WORD>(kFirstAtom + i);
}

WORD AtomFind(std::string_view name) {
  if (name.empty() || name.size() > kMaxAtomName) return 0;
  SharedTable* table = Table();
  if (!table) return 0;
  SharedTable::Lock lock(*table);
  Slot* slots = reinterpret_cast<Slot*>(table->Data());
  const long i = Probe(slots, name);
  return i >= 0 && slots[i].name[0] ? static_cast<WORD>(kFirstAtom + i) : 0;
}

std::string AtomName(WORD atom) {
  if (atom < kFirstAtom) return {};
  SharedTable* table = Table();
  if (!table) return {};
  SharedTable::Lock lock(*table);
  const Slot& slot = reinterpret_cast<Slot*>(table->Data())[atom - kFirstAtom];
  return std::string(slot.name, strnlen(slot.name, sizeof slot.name));
}

}  // namespace platform::ui
