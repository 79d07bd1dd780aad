// The socket client's log lines go to the debug log (off unless a component enables it).
#include "modules/support/internal/net_log.h"

#include <string>

#include "core/base/debug_log.h"
#include "core/base/guard.h"

namespace qem::net {

void Log(const char* source, int line, const char* text) noexcept {
  try {
    CqemString out;
    (void)CqemDebugLog(out, source, line, text);
  } catch (...) {
    qem::NoteCaught(__func__);
    // a log line that cannot be written is dropped
  }
}

void LogNumber(const char* source, int line, const char* text, long value) noexcept {
  try {
    Log(source, line, (std::string(text) + std::to_string(value)).c_str());
  } catch (...) { qem::NoteCaught(__func__); }
}

void Wipe(void* bytes, std::size_t length) noexcept {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  while (length--) *p++ = 0;
}

}  // namespace qem::net
