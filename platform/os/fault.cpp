// The note of a fault caught inside the layer: one line on standard error, made on the stack.
#include "platform/os/fault.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "platform/os/last_error.h"

namespace platform {

void NoteCaught(const char* where) noexcept {
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {  // classified only; the note follows
  }
  char line[512];
  const int n =
      std::snprintf(line, sizeof line, "quillbox: %s: %s\n", where ? where : "", what ? what : "");
  if (n <= 0) return;
  const auto length =
      static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
  if (write(STDERR_FILENO, line, length) < 0) return;  // nowhere else to say it
}

DWORD CaughtWin32Error(const char* where) noexcept {
  NoteCaught(where);
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform
