// Internal to platform/os: named events, mutexes and semaphores in the session table.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/os/internal/session_table.h"
#include "platform/os/sync.h"

namespace platform::internal {

// What a Create* call asks for; only the fields of its kind count.
struct NamedRequest {
  SessionKind kind = SessionKind::Event;
  bool manualReset = false;
  bool initialState = false;
  bool initialOwner = false;
  LONG initialCount = 0;
  LONG maximumCount = 0;
};

struct NamedResult {
  std::shared_ptr<WaitableObject> object;  // null on failure
  DWORD error = 0;                         // 0, ERROR_ALREADY_EXISTS, or why it failed
};

// Creates the named object, or reaches the one of that name (ERROR_ALREADY_EXISTS; the requested
// state is then ignored, as Windows does). One process holds one object per record, so two
// handles to one name are the same object here as in the table. nullopt when the session has no
// table (the caller then keeps names inside the process). Failures: ERROR_INVALID_HANDLE when
// another kind has the name, ERROR_FILENAME_EXCED_RANGE for a name over kSessionNameMax,
// ERROR_NOT_ENOUGH_MEMORY when the table or the record's holder list is full.
std::optional<NamedResult> CreateSessionObject(std::string_view name, const NamedRequest& request);

// Opens the named object of that kind: ERROR_FILE_NOT_FOUND when no object has the name, else as
// CreateSessionObject.
std::optional<NamedResult> OpenSessionObject(std::string_view name, SessionKind kind);

// Leaves every named mutex the calling thread owns abandoned (its end does this).
void AbandonSessionMutexes() noexcept;

}  // namespace platform::internal
