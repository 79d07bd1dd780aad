// The guard's note of a failure: one debug log line with function, text and code.
#include "core/base/guard.h"

#include "core/base/debug_log.h"
#include "core/base/internal/format.h"

namespace qem {

DWORD GuardFailed(const char* where, const char* what, DWORD code) noexcept {
  try {
    CqemString message, line;
    if (Format(message, "%s, rv == 0x%08x", what ? what : "", code) > 0)
      CqemDebugLog(line, where, 0, message.GetText());
  } catch (...) {
    // The code matters more than its note.
  }
  return code;
}

}  // namespace qem
