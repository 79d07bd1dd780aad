/*
 * Reads the servers' idle time and pause from two environment variables through one shared parser,
 * so both fall back to the caller's standard alike.
 */
#include "desktop/server_support/idle_time.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qem::desktop {
namespace {

// Milliseconds from the environment variable `name`; `standard` when unset or unreadable.
DWORD MsFromEnvironment(const char* name, DWORD standard) {
  const char* text = std::getenv(name);
  if (!text || !*text) return standard;
  DWORD value = 0;
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  // "20x" parses as 20 but stops at the x, so the end is checked too; a number too large for DWORD
  // reports an error.
  return error == std::errc() && rest == end ? value : standard;
}

}  // namespace

DWORD ServerIdleMs(DWORD standard) { return MsFromEnvironment("QEM_SERVER_IDLE_MS", standard); }

DWORD ServerPauseMs(DWORD standard) { return MsFromEnvironment("QEM_SERVER_PAUSE_MS", standard); }

}  // namespace qem::desktop
