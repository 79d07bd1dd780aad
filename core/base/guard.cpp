// The guard's note of a failure: one debug log line with function, text and code.
#include "core/base/guard.h"

#include "core/base/debug_log.h"
#include "core/base/internal/format.h"

namespace qem {

DWORD GuardFailed(const char* where, const char* what, DWORD code) noexcept {
  try {
    CqemString message, line;
    if (CqemSucceeded(Format(message, "%s, rv == 0x%08x", what ? what : "", code)))
      CqemDebugLog(line, where, 0, message.GetText());
  } catch (...) {
    // The note of a fault cannot itself be noted: the code matters more than its note.
  }
  return code;
}

void NoteCaught(const char* where) noexcept {
  try {
    throw;
  } catch (const CqemException& e) {
    GuardFailed(where, e.what(), e.GetCode());
  } catch (const std::bad_alloc&) {
    GuardFailed(where, "out of memory", QEM_E_MEMORY);
  } catch (const std::exception& e) {
    GuardFailed(where, e.what(), QEM_E_EXCEPTION);
  } catch (...) {
    GuardFailed(where, "unknown exception", QEM_E_EXCEPTION);
  }
}

}  // namespace qem
