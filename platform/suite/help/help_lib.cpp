// The recording stand-in of the help library.
#include "platform/suite/help/help_lib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int qemHelp(HWND window, const void* record, LPCSTR text) noexcept {
  // No help is installed with the suite: the answer says nothing was shown, so each caller
  // tells the user so instead of leaving the command without effect.
  const char* log = std::getenv("QEM_HELP_LOG");
  if (!log || !*log) return 0;
  std::uint32_t first = 0;
  if (record) std::memcpy(&first, record, sizeof first);
  if (FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "qemHelp %lu|%u|%s",
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)),
                 static_cast<unsigned>(first), text ? text : "(null)");
    // A filled help record: its context id too.
    std::uint32_t context = 0;
    if (first == 28) {
      std::memcpy(&context, static_cast<const unsigned char*>(record) + 16, sizeof context);
      std::fprintf(file, "|context %u", static_cast<unsigned>(context));
    }
    std::fputc('\n', file);
    std::fclose(file);
  }
  return 0;
}
