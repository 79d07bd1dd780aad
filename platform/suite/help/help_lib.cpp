// The recording stand-in of the help library.
#include "platform/suite/help/help_lib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int qemHelp(HWND window, const void* record, LPCSTR text) noexcept {
  const char* log = std::getenv("QEM_HELP_LOG");
  if (!log || !*log) return 1;
  std::uint32_t first = 0;
  if (record) std::memcpy(&first, record, sizeof first);
  if (FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "qemHelp %lu|%u|%s\n",
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)),
                 static_cast<unsigned>(first), text ? text : "(null)");
    std::fclose(file);
  }
  return 1;
}
