#include "desktop/server_support/idle_time.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qem::desktop {

DWORD ServerIdleMs(DWORD standard) {
  const char* text = std::getenv("QEM_SERVER_IDLE_MS");
  if (!text || !*text) return standard;
  DWORD value = 0;
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc() && rest == end ? value : standard;
}

}  // namespace qem::desktop
