// Handle table shared by every library of the process.
#include "platform/os/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/os/fault.h"
#include "platform/os/internal/inherit.h"
#include "platform/os/last_error.h"

namespace platform {
namespace {

// Maps 32-bit tokens to shared objects for the whole process. Inserting stores a reference under a
// token, lookup copies that reference out, and closing drops the table's own, with one mutex
// guarding the map and the counter. CloseHandle turns the table's answers into Win32 results.
struct Table {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<HandleObject>> objects;
  DWORD next = 0x1000;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be closed during exit
  return *table;
}

}  // namespace

HandleObject::~HandleObject() = default;

DWORD HandleInsert(std::shared_ptr<HandleObject> object) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  for (;;) {
    // Tokens step by 4 from 0x1000; after 0xFFFFFEFC the counter returns to 0x1000, so tokens
    // still live from the earlier round have to be skipped.
    const DWORD token = t.next;
    t.next += 4;
    if (t.next >= 0xFFFFFF00u) t.next = 0x1000;
    if (token == 0 || t.objects.count(token)) continue;
    t.objects.emplace(token, std::move(object));
    return token;
  }
}

// Callers in inherit.cpp already hold their own table's mutex here, so code under this lock must
// not call back into them.
bool internal::HandleInsertAt(DWORD token, std::shared_ptr<HandleObject> object) {
  if (token == 0 || token == 0xFFFFFFFFu) return false;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  return t.objects.emplace(token, std::move(object)).second;
}

std::shared_ptr<HandleObject> HandleFind(DWORD token) {
  if (token == 0 || token == 0xFFFFFFFFu) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(token);
  return it == t.objects.end() ? nullptr : it->second;
}

bool HandleErase(DWORD token) {
  std::shared_ptr<HandleObject> doomed;  // released outside the lock: destructors may close handles
  Table& t = TheTable();
  {
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(token);
    if (it == t.objects.end()) return false;
    // The mutex is not recursive: a destructor that closed another handle under it would deadlock.
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

std::size_t HandleCount() {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  return t.objects.size();
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) noexcept {
  try {
    // A null handle becomes token 0, which is never stored, so it fails like an unknown one.
    if (handle == INVALID_HANDLE_VALUE || !platform::HandleErase(platform::HandleToToken(handle))) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
}
